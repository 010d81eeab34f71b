/*
 * Turns names of items into mouse and key events on a window. Mouse methods go through pointIn()
 * and item() to find(), which lets pending work settle and draws a frame before it searches, so
 * they act on the current layout. key() and type() look nothing up; their events go to whatever
 * has the focus.
 */
#include "MenuBarUI/User.h"

#include "Support/Waiting.h"

#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

namespace larkmoor {

namespace {

// Searches depth first and returns the first match, so a duplicate name further on is never
// reached. A hidden child is skipped with everything below it.
QQuickItem* findVisible(QQuickItem& item, const QString& name) {
    if (item.objectName() == name) {
        return &item;
    }
    for (QQuickItem* child : item.childItems()) {
        if (QQuickItem* found = child->isVisible() ? findVisible(*child, name) : nullptr) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

void User::open() {
    window_.show();
    window_.requestActivate();
    if (!waitUntil([&] { return window_.isExposed() && window_.isActive(); })) {
        throw std::runtime_error("the window did not open");
    }
}

QQuickItem& User::item(const QString& name) const {
    QQuickItem* found = find(name);
    if (!found) {
        throw std::runtime_error("not on screen: " + name.toStdString());
    }
    return *found;
}

QString User::focus() const {
    settle();
    // With no focused item the result is an empty string, which tabOrder() counts as a stop like
    // any other.
    return window_.activeFocusItem() ? window_.activeFocusItem()->objectName() : QString();
}

void User::moveTo(const QString& name, double across) {
    QTest::mouseMove(&window_, pointIn(name, across));
    // Movements are delivered with the next frame.
    window_.grabWindow();
}

void User::press(const QString& name, double across) {
    QTest::mousePress(&window_, Qt::LeftButton, {}, pointIn(name, across));
}

void User::release(const QString& name, double across) {
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, pointIn(name, across));
}

void User::click(const QString& name, double across) {
    QTest::mouseClick(&window_, Qt::LeftButton, {}, pointIn(name, across));
}

void User::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&window_, key, modifiers);
}

void User::type(std::string_view text) {
    for (const char character : text) {
        QTest::keyClick(&window_, character);
    }
}

QString User::tabOrder() {
    QStringList stops;
    // Tab is pressed before each check, so the starting item is listed only when the focus returns
    // to it. With stops A, B and C the fourth press finds A again and ends the loop, leaving the
    // focus on A.
    for (key(Qt::Key_Tab); !stops.contains(focus()); key(Qt::Key_Tab)) {
        stops.append(focus());
    }
    return stops.join(' ');
}

QQuickItem* User::find(const QString& name) const {
    // A user acts on what has been drawn.
    settle();
    if (window_.isVisible()) {
        window_.grabWindow();
        // Drawing can itself set off further changes, so they are awaited too.
        settle();
    }
    return findVisible(*window_.contentItem(), name);
}

QPoint User::pointIn(const QString& name, double across) const {
    const QQuickItem& target = item(name);
    // For an item 100 wide and 20 high, 0.9 gives the point (90, 10) within the item, which is
    // then mapped to the window's scene.
    return target.mapToScene({target.width() * across, target.height() / 2}).toPoint();
}

} // namespace larkmoor
