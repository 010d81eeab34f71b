#pragma once

#include "MenuBarUI/Appearance.h"

#include <QFont>
#include <QQuickWindow>

#include <memory>

class QQmlEngine;

namespace larkmoor {

class LarkmoorPalette;

/// A window around one view, exactly as large as that view as far as its room allows; what does not fit scrolls.
/// Its top left corner stays where it is. It starts hidden and light, and needs a QGuiApplication. Nothing in it
/// animates while it is off screen. The view knows it as `host`.
class HostWindow : public QQuickWindow {
    Q_OBJECT
    Q_PROPERTY(bool dark MEMBER dark_ NOTIFY appearanceChanged)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen NOTIFY presenceChanged)
    /// The user is moving about by keyboard, so the focused control wears a ring.
    Q_PROPERTY(bool showsFocus MEMBER showsFocus_ NOTIFY showsFocusChanged)
    /// The largest the window may be, in points.
    Q_PROPERTY(QSize room READ room NOTIFY roomChanged)

public:
    ~HostWindow() override;

    void setAppearance(Appearance appearance);
    bool isOnScreen() const;
    QSize room() const { return room_; }
    /// The window is no larger than this, and its view scrolls within it. Unlimited until set.
    void setRoom(QSize room);

    Q_INVOKABLE QFont font(int pixelSize, int weight, bool monospaced) const;

Q_SIGNALS:
    /// Escape was pressed with no menu open.
    void escapePressed();
    void appearanceChanged();
    void presenceChanged();
    void showsFocusChanged();
    void roomChanged();

protected:
    HostWindow();

    /// Builds the view, which knows `model` by `modelName`. The window takes the model over.
    void load(const QString& view, const QString& modelName, QObject* model);
    void setCornerRadius(double radius);
    /// Brings the size up to date at once, also while hidden.
    void fitToView();
    /// From now on the window, with the frame that the window manager gives it, stays inside the available area of
    /// its screen, and is made no larger than that area.
    void keepOnScreen();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setShowsFocus(bool shows);
    void fitOnScreen();

    bool dark_ = false;
    double cornerRadius_ = 0;
    bool showsFocus_ = false;
    bool keepsOnScreen_ = false;
    QMetaObject::Connection areaChanges_;
    /// Qt's own limit of a window's size.
    QSize room_{(1 << 24) - 1, (1 << 24) - 1};
    std::unique_ptr<LarkmoorPalette> palette_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickItem> viewport_;
    std::unique_ptr<QQuickItem> view_;
};

} // namespace larkmoor
