#pragma once

#include "MenuBarUI/Appearance.h"

#include <QFont>
#include <QQuickWindow>

#include <memory>

class QQmlEngine;

namespace larkmoor {

class LarkmoorPalette;

/// A window around one view, always exactly as large as that view; its top left corner stays where it is.
/// It starts hidden and light, and needs a QGuiApplication. Nothing in it animates while it is off screen.
/// The view knows it as `host`.
class HostWindow : public QQuickWindow {
    Q_OBJECT
    Q_PROPERTY(bool dark MEMBER dark_ NOTIFY appearanceChanged)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen NOTIFY presenceChanged)
    /// The user is moving about by keyboard, so the focused control wears a ring.
    Q_PROPERTY(bool showsFocus MEMBER showsFocus_ NOTIFY showsFocusChanged)

public:
    ~HostWindow() override;

    void setAppearance(Appearance appearance);
    bool isOnScreen() const;

    Q_INVOKABLE QFont font(int pixelSize, int weight, bool monospaced) const;

Q_SIGNALS:
    /// Escape was pressed with no menu open.
    void escapePressed();
    void appearanceChanged();
    void presenceChanged();
    void showsFocusChanged();

protected:
    HostWindow();

    /// Builds the view, which knows `model` by `modelName`. The window takes the model over.
    void load(const QString& view, const QString& modelName, QObject* model);
    void setCornerRadius(double radius);
    /// Brings the size up to date at once, also while hidden.
    void fitToView();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setShowsFocus(bool shows);

    bool dark_ = false;
    double cornerRadius_ = 0;
    bool showsFocus_ = false;
    std::unique_ptr<LarkmoorPalette> palette_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickItem> view_;
};

} // namespace larkmoor
