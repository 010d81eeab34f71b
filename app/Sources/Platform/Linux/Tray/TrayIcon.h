#pragma once

#include "Async/Broadcaster.h"
#include "Async/EventStream.h"
#include "Async/Scheduler.h"
#include "Platform/DesktopTheme.h"
#include "Platform/Linux/Tray/StatusNotifierItem.h"
#include "Platform/StatusItem.h"

#include <QAbstractNativeEventFilter>
#include <QMenu>
#include <QSystemTrayIcon>

namespace larkmoor {

/// A status notifier item or, where the desktop has no host for those when it starts, an icon in the X11 system
/// tray. Needs a QApplication.
class TrayIcon final : public StatusItem, private QAbstractNativeEventFilter {
public:
    TrayIcon(DesktopTheme& theme, Scheduler& scheduler);

    Stream<bool>& availability() override { return availability_; }
    Stream<Click>& clicks() override { return clicks_; }
    void setPicture(Artist artist) override;
    void setLabel(const QString& text) override;

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void checkAvailability();
    void click(std::optional<QPoint> point, bool isFromMenu = false);
    void redraw();
    void matchPanel();
    /// Whether the panel behind the item is dark, where it can be seen.
    std::optional<bool> seenPanelDarkness() const;

    Scheduler& scheduler_;
    Broadcaster<bool> availability_;
    EventStream<Click> clicks_{1};
    Artist artist_;
    bool isThemeDark_ = false;
    bool isPanelDark_ = false;
    /// Whether the panel could be seen. Where it could not, the picture has a rim that reads on either kind.
    bool isPanelSeen_ = false;
    /// Where the panel last said the item was clicked.
    std::optional<QPoint> clickedAt_;
    Timer availabilityCheck_;
    Timer panelCheck_;
    /// Given to Qt's icon only where that is the one shown. Qt exports its icon's menu on a bus connection of its own,
    /// and only showing and hiding the icon take the export back: otherwise the connection closes at quit on another
    /// thread, while the menu is freed.
    QMenu menu_;
    QSystemTrayIcon icon_;
    /// Qt's own item would not tell where it was clicked, so it is never shown while this exists.
    std::unique_ptr<StatusNotifierItem> notifier_;
    Subscription notifierAvailability_;
    Subscription themeChanges_;
};

} // namespace larkmoor
