#pragma once

#include <QQuickItem>
#include <QQuickWindow>

namespace larkmoor {

/// Works a window with mouse and key events. Items are named by object name; naming one that is not on screen throws.
class User {
public:
    explicit User(QQuickWindow& window) : window_(window) {}

    /// Shows the window and waits until it has the keyboard.
    void open();

    bool sees(const QString& name) const { return find(name) != nullptr; }
    QQuickItem& item(const QString& name) const;
    QString text(const QString& name) const { return item(name).property("text").toString(); }
    /// The object name of the item with the keyboard focus.
    QString focus() const;

    /// `across` is a fraction of the item's width.
    void moveTo(const QString& name, double across = 0.5);
    void press(const QString& name, double across = 0.5);
    void release(const QString& name, double across = 0.5);
    void click(const QString& name, double across = 0.5);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    void type(std::string_view text);
    /// Presses Tab until the focus comes round again, and returns where it stopped, joined by spaces.
    QString tabOrder();

private:
    QQuickItem* find(const QString& name) const;
    QPoint pointIn(const QString& name, double across) const;

    QQuickWindow& window_;
};

} // namespace larkmoor
