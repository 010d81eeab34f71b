#pragma once

#include "Async/Broadcaster.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QImage>

#include <memory>
#include <optional>

namespace larkmoor {

/// Our entry in a panel that takes its items over D-Bus. Unlike Qt's, it passes on where the panel was clicked,
/// which is all that a program learns of its place in a Wayland session. For the event loop's thread.
class StatusNotifierItem final : public QDBusVirtualObject {
public:
    struct Handlers {
        /// A click, at a point on the screen where the panel tells it. Points are in Qt's device-independent pixels.
        std::function<void(std::optional<QPoint>)> activated;
        /// The panel asks for the menu at a point, having none of its own to show.
        std::function<void(QPoint)> contextMenuRequested;
        /// The menu's entry was chosen.
        std::function<void()> menuEntryChosen;
    };

    /// Whether a panel takes such items now. Asks the bus and waits for the answer.
    static bool isHostRegistered();

    /// The menu has one entry, `menuLabel`.
    StatusNotifierItem(QString menuLabel, Handlers handlers);
    ~StatusNotifierItem() override;

    /// Whether there is a panel to show the item: now, then at every change.
    Stream<bool>& availability() { return availability_; }
    bool isAvailable() const { return availability_.current(); }
    /// Draws the picture at a size in pixels, when a panel asks. The item is offered to panels once it has one.
    void setPicture(std::function<QImage(int pixelSide)> draw);
    void setToolTip(const QString& text);

private:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;
    bool handleItemCall(const QDBusMessage& message);
    bool handleMenuCall(const QDBusMessage& message);
    bool handleProperties(const QDBusMessage& message, const QString& interface, const QVariantMap& properties);
    QVariantMap itemProperties() const;
    QVariantMap menuEntryProperties(int id) const;
    void watcherAppeared();
    void itemUnregistered(const QString& item);
    void registerWithWatcher();
    void emitSignal(const QString& name);

    QDBusConnection bus_;
    const QString serviceName_;
    const QString menuLabel_;
    const Handlers handlers_;
    std::function<QImage(int)> draw_;
    QString toolTip_;
    bool isExported_ = false;
    Broadcaster<bool> availability_;
    QDBusServiceWatcher watcher_;
    /// How many more times the item is offered again to a watcher that lets go of it while we are here.
    int offersLeft_;
    std::unique_ptr<QObject> unregistrations_;
};

} // namespace larkmoor
