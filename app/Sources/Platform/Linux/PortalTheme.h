#pragma once

#include "Async/Broadcaster.h"
#include "Platform/DesktopTheme.h"

#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace larkmoor {

/// The colour scheme of the settings portal. Where that is absent or has no preference, the palette decides.
class PortalTheme final : public QObject, public DesktopTheme {
    Q_OBJECT

public:
    PortalTheme();

    Stream<bool>& darkness() override { return darkness_; }

private:
    enum class ColorScheme { noPreference = 0, dark = 1, light = 2 };

    Q_SLOT void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void askPortal();
    void publish();

    ColorScheme scheme_ = ColorScheme::noPreference;
    Broadcaster<bool> darkness_;
    QDBusServiceWatcher portalWatcher_;
};

} // namespace larkmoor
