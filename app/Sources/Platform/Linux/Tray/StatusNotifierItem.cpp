/*
 * Shows the application's icon, tooltip and one-entry menu in a desktop panel over D-Bus. The item
 * and its menu are virtual objects: Qt hands each call on their paths to `handleMessage`, which
 * passes it to the item or the menu side, and both answer property reads through
 * `handleProperties`. Nothing is exported until the first `setPicture`; from then on the item is
 * offered to the watcher, again when a new watcher appears, and a few times more if the watcher
 * drops it. Changes go out as bare signals, after which the panel reads the properties anew.
 */
#include "Platform/Linux/Tray/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace larkmoor::notifier {

/// One picture as the panels take it: rows of ARGB pixels, each in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};

// The value of the ToolTip property, (sa(iiay)ss) on the bus. The fields are streamed in this
// order.
struct ToolTip {
    QString iconName;
    QList<IconPixmap> pictures;
    QString title;
    QString text;
};

/// An entry of the menu with the entries below it.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    // Sent as variants, since a D-Bus signature cannot refer to itself.
    QList<MenuLayout> children;
};

// One element of the answer to GetGroupProperties, (ia{sv}) on the bus.
struct MenuEntryProperties {
    int id = 0;
    QVariantMap properties;
};

} // namespace larkmoor::notifier

// These stand outside the namespace because the macro specialises a template of Qt's, and ahead of
// the operators because those already put the types into variants.
Q_DECLARE_METATYPE(larkmoor::notifier::IconPixmap)
Q_DECLARE_METATYPE(larkmoor::notifier::ToolTip)
Q_DECLARE_METATYPE(larkmoor::notifier::MenuLayout)
Q_DECLARE_METATYPE(larkmoor::notifier::MenuEntryProperties)

namespace larkmoor::notifier {

// Qt learns a type's D-Bus signature by running this operator on an empty value, so the order and
// the types streamed here are the signature: (iiay). The same holds for the other types below.
QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

// Reads in the order in which the operator above writes. Registering a type with Qt D-Bus takes
// both directions, also for a type that we only send.
const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument; // NOLINT(bugprone-return-const-ref-from-parameter): the form Qt asks for
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pictures << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pictures >> tip.title >> tip.text;
    argument.endStructure();
    return argument; // NOLINT(bugprone-return-const-ref-from-parameter): the form Qt asks for
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The entries below are variants, which is what lets the type contain itself.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    // Each child goes through this same operator when its variant is written, so a tree of any
    // depth is sent whole.
    for (const MenuLayout& child : layout.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The mirror of the writer: an id, the properties, then an array of variants that each hold
// another layout.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    // The target may hold entries from earlier use, which would otherwise stay in front of the new
    // ones.
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant holds the child still undecoded, so the cast runs this operator again one
        // level down.
        layout.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument; // NOLINT(bugprone-return-const-ref-from-parameter): the form Qt asks for
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEntryProperties& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEntryProperties& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument; // NOLINT(bugprone-return-const-ref-from-parameter): the form Qt asks for
}

} // namespace larkmoor::notifier

namespace larkmoor {
namespace {

using namespace notifier;

// Serves as the bus name and as the name of the interface, so calls to the watcher pass it twice.
constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char watcherPath[] = "/StatusNotifierWatcher";
constexpr char itemInterface[] = "org.kde.StatusNotifierItem";
constexpr char itemPath[] = "/StatusNotifierItem";
constexpr char menuInterface[] = "com.canonical.dbusmenu";
constexpr char menuPath[] = "/MenuBar";
constexpr char propertiesInterface[] = "org.freedesktop.DBus.Properties";
// The menu protocol fixes 0 as the id of the root, which is not shown itself; the ids of the
// entries below are ours to choose.
constexpr int rootEntry = 0;
constexpr int openEntry = 1;
constexpr int askTimeoutMs = 2000;
// With the first offer, a watcher that keeps dropping the item gets it four times.
// `watcherAppeared` starts the count again.
constexpr int offersAfterTheFirst = 3;
constexpr std::chrono::seconds reofferDelay(1);

// What introspection tells of the item. Nothing ties this text to the code, so a property changed
// in `itemProperties` or a method changed in `handleItemCall` has to be changed here too, with the
// same types.
constexpr char itemXml[] = R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
)xml";

// The same for the menu. The signatures that `handleMenuCall` tests are the "in" arguments here
// put together: GetLayout takes i, i and as, and so is tested for "iias".
constexpr char menuXml[] = R"xml(  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
)xml";

// Qt adds no standard interfaces to a virtual object, so they are described here and answered in
// `handleMessage` and `handleProperties`. Both paths share this part.
constexpr char propertiesXml[] = R"xml(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/><arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
)xml";

// Converts to 32-bit pixels without premultiplied alpha and lays them out row by row with no
// padding, four bytes each. The size is that of the picture as drawn: 22 by 22 gives 1936 bytes.
IconPixmap iconPixmap(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    IconPixmap pixmap{image.width(), image.height(), {}};
    pixmap.argb.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Shifting takes the bytes out from the highest down, whatever the byte order of the
            // machine: the pixel 0x80ff0000, a half-transparent red, becomes 80 ff 00 00.
            for (const int shift : {24, 16, 8, 0}) {
                pixmap.argb.append(static_cast<char>((row[x] >> shift) & 0xff));
            }
        }
    }
    return pixmap;
}

// Picks the properties that a menu call asks for by name. An empty list asks for all of them, as
// the menu protocol has it, and a name that is not there is left out without an error.
QVariantMap only(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap chosen;
    for (const QString& name : names) {
        if (properties.contains(name)) {
            chosen.insert(name, properties.value(name));
        }
    }
    return chosen;
}

// Has to run before one of these types is sent, as Qt cannot marshal a type it does not know. The
// static makes further calls do nothing. The order counts: a list needs the signature of its
// element, and the tooltip that of the picture list.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<QList<IconPixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuEntryProperties>();
        qDBusRegisterMetaType<QList<MenuEntryProperties>>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)once;
}

/// Panels tell places in the screen's own pixels; windows are placed in Qt's, which each screen scales by its own
/// factor. Qt keeps the corner of every screen where the system has it, so only the way from there is scaled.
QPoint fromDevicePixels(QPoint point) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const double scale = screen->devicePixelRatio();
        // The corner stays and the size grows by the scale. A screen at (1920, 0) of 1920 by 1080
        // with a factor of 2 covers 3840 by 2160 device pixels from there, so (2920, 200) lies
        // 1000 and 200 in, which halves to 500 and 100 and gives (2420, 100).
        if (QRect(area.topLeft(), area.size() * scale).contains(point)) {
            return area.topLeft() + (point - area.topLeft()) / scale;
        }
    }
    // A point on none of the screens goes back unscaled.
    return point;
}

} // namespace

/// Takes one signal of the watcher, which Qt passes on only to a slot.
class WatcherSignal final : public QObject {
    Q_OBJECT

public:
    explicit WatcherSignal(std::function<void(const QString&)> handle) : handle_(std::move(handle)) {}

public slots:
    // The constructor connects this by its text, "take(QString)", so a change to the name or the
    // parameter would show only at run time.
    void take(const QString& text) { handle_(text); }

private:
    std::function<void(const QString&)> handle_;
};

// Asks in two steps: whether a watcher owns its name on the session bus, then whether a panel has
// registered with it. The second blocks the caller for up to two seconds.
bool StatusNotifierItem::isHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking the watcher itself could start one that has no panel to serve.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService)) {
        return false;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService, watcherPath, propertiesInterface, "Get");
    ask.setArguments({watcherService, "IsStatusNotifierHostRegistered"});
    const QDBusMessage answer = bus.call(ask, QDBus::Block, askTimeoutMs);
    // An error or a timeout comes as another message type and counts as no host. The value sits in
    // a variant, which is why it is unwrapped before it is read.
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1 &&
           answer.arguments().front().value<QDBusVariant>().variant().toBool();
}

// Only listens at first. The service name holds the process id, so that of process 4242 is
// "org.kde.StatusNotifierItem-4242-1" and two running copies do not clash. `availability_` starts
// from whether a watcher is there now and is kept up to date by the owner changes below.
StatusNotifierItem::StatusNotifierItem(QString menuLabel, Handlers handlers)
    : bus_(QDBusConnection::sessionBus()),
      serviceName_(QString("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid())),
      menuLabel_(std::move(menuLabel)),
      handlers_(std::move(handlers)),
      availability_(bus_.isConnected() && bus_.interface()->isServiceRegistered(watcherService)),
      watcher_(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange),
      offersLeft_(offersAfterTheFirst),
      unregistrations_(std::make_unique<WatcherSignal>([this](const QString& item) { itemUnregistered(item); })) {
    registerTypes();
    bus_.connect(watcherService, watcherPath, watcherService, "StatusNotifierItemUnregistered", unregistrations_.get(),
                 SLOT(take(QString)));
    // A watcher that takes the name over from another, as a panel started in place of the old one does, comes as
    // one change with both owners, neither registered nor unregistered.
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString& /*name*/, const QString& /*oldOwner*/, const QString& newOwner) {
                         // An empty new owner means that the name was given up and the watcher is
                         // gone.
                         if (!newOwner.isEmpty()) {
                             watcherAppeared();
                         } else if (availability_.current()) {
                             availability_.send(false);
                         }
                     });
}

// Undoes the export. Before a successful `setPicture` there is nothing to take back.
StatusNotifierItem::~StatusNotifierItem() {
    if (isExported_) {
        bus_.unregisterObject(itemPath);
        bus_.unregisterObject(menuPath);
        bus_.unregisterService(serviceName_);
    }
}

void StatusNotifierItem::setPicture(std::function<QImage(int pixelSide)> draw) {
    // Stored before the export, since a panel may read the properties as soon as it knows of the
    // item, and `itemProperties` draws with this function.
    draw_ = std::move(draw);
    if (isExported_) {
        emitSignal("NewIcon");
        return;
    }
    // Both objects stand before the name is taken, and the name before the watcher hears of it, so
    // a panel that follows the name finds something to read. A step that fails stops the rest, and
    // the item is not offered.
    isExported_ = bus_.registerVirtualObject(itemPath, this) && bus_.registerVirtualObject(menuPath, this) &&
                  bus_.registerService(serviceName_);
    if (isExported_) {
        registerWithWatcher();
    }
}

void StatusNotifierItem::setToolTip(const QString& text) {
    // Kept even before the export, so the first reading by a panel already shows it.
    toolTip_ = text;
    if (isExported_) {
        emitSignal("NewToolTip");
    }
}

void StatusNotifierItem::watcherAppeared() {
    // A panel that starts again has a new watcher, which knows nothing of the items of the old one.
    offersLeft_ = offersAfterTheFirst;
    if (isExported_) {
        registerWithWatcher();
    }
    // Sent only on a change. When one watcher takes over from another, the value stays true
    // throughout.
    if (!availability_.current()) {
        availability_.send(true);
    }
}

// Acts on our own item only. For the name "org.kde.StatusNotifierItem-4242-1", that name and the
// same with "/StatusNotifierItem" after it match, while "org.kde.StatusNotifierItem-4242-12" does
// not, thanks to the slash in the test. Once the offers are used up, the item waits for a new
// watcher.
void StatusNotifierItem::itemUnregistered(const QString& item) {
    // Watchers name an item by its bus name, some with its path after it.
    if (!isExported_ || (item != serviceName_ && !item.startsWith(serviceName_ + '/')) || offersLeft_ == 0) {
        return;
    }
    // We are still here, so the panel's own reading of the item failed, as that of GNOME Shell's extension for such
    // items now and then does with one that answers quickly as it starts. It reads the item anew when it is offered
    // again.
    --offersLeft_;
    // With `this` as its context, the timer is dropped if the item is destroyed within the second.
    QTimer::singleShot(reofferDelay, this, [this] {
        if (isExported_) {
            registerWithWatcher();
        }
    });
}

// Hands over just the bus name, and the panel then looks for the item at the standard path, the
// one in `itemPath`.
void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService, "RegisterStatusNotifierItem");
    call.setArguments({serviceName_});
    // Nothing waits for the answer, so none is asked for: a call still pending when we quit is never freed.
    bus_.send(call);
}

// Fits the signals without arguments. They say only that something changed, and the panel then
// fetches the new value through the properties interface.
void StatusNotifierItem::emitSignal(const QString& name) {
    bus_.send(QDBusMessage::createSignal(itemPath, itemInterface, name));
}

QString StatusNotifierItem::introspect(const QString& path) const {
    return path == itemPath ? itemXml : path == menuPath ? menuXml : QString();
}

// Returning false leaves the call to Qt, which answers it with an error. True means that a reply
// has been sent here, be it a result or an error.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection& /*connection*/) {
    // Tested ahead of the paths, since both objects answer this interface in the same way.
    if (message.interface() == "org.freedesktop.DBus.Introspectable") {
        if (message.member() != "Introspect") {
            return false;
        }
        bus_.send(message.createReply(
            QString("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n%1%2</node>\n")
                .arg(introspect(message.path()), propertiesXml)));
        return true;
    }
    if (message.path() == itemPath) {
        return handleItemCall(message);
    }
    if (message.path() == menuPath) {
        return handleMenuCall(message);
    }
    return false;
}

bool StatusNotifierItem::handleItemCall(const QDBusMessage& message) {
    if (message.interface() == propertiesInterface) {
        return handleProperties(message, itemInterface, itemProperties());
    }
    const QString method = message.member();
    const QVariantList arguments = message.arguments();
    // The signature is tested before an argument is read, so the indexes below stay within the
    // list whatever a caller sends.
    const bool takesPoint = message.signature() == "ii";
    if (method == "Activate" && takesPoint) {
        const QPoint point(arguments[0].toInt(), arguments[1].toInt());
        // Panels that do not know the place say so with the origin.
        handlers_.activated(point.isNull() ? std::nullopt : std::optional(fromDevicePixels(point)));
    } else if (method == "ContextMenu" && takesPoint) {
        // Here the origin is passed on as a place like any other, unlike in Activate.
        handlers_.contextMenuRequested(fromDevicePixels(QPoint(arguments[0].toInt(), arguments[1].toInt())));
    } else if (!(method == "SecondaryActivate" && takesPoint) && !(method == "Scroll" && message.signature() == "is")) {
        bus_.send(message.createErrorReply(QDBusError::UnknownMethod, "No such method: " + method));
        return true;
    }
    // Reached after a handler has returned, and also for SecondaryActivate and Scroll, which are
    // accepted and do nothing.
    bus_.send(message.createReply());
    return true;
}

// Built anew for each call to the properties interface, so it shows the current picture and
// tooltip. `draw_` is set by then, because the item is exported only from `setPicture`.
QVariantMap StatusNotifierItem::itemProperties() const {
    QList<IconPixmap> pictures;
    // The panel takes the size that suits it best; the larger ones serve screens with a high
    // scale.
    for (const int side : {16, 22, 24, 32, 44, 64}) {
        pictures.append(iconPixmap(draw_(side)));
    }
    // An empty list that still carries its type, so the answer has the signature a(iiay) that
    // `itemXml` declares.
    const auto none = QVariant::fromValue(QList<IconPixmap>());
    return {
        {"Category", "ApplicationStatus"},
        {"Id", QGuiApplication::desktopFileName()},
        {"Title", QGuiApplication::applicationDisplayName()},
        {"Status", "Active"},
        {"WindowId", 0},
        {"IconName", ""},
        {"IconPixmap", QVariant::fromValue(pictures)},
        {"OverlayIconName", ""},
        {"OverlayIconPixmap", none},
        {"AttentionIconName", ""},
        {"AttentionIconPixmap", none},
        {"AttentionMovieName", ""},
        {"ToolTip", QVariant::fromValue(ToolTip{"", {}, toolTip_, ""})},
        {"ItemIsMenu", false},
        {"Menu", QVariant::fromValue(QDBusObjectPath(menuPath))},
    };
}

// Serves a menu that never changes: a root with one entry. Each branch tests the signature, and
// where it takes a single id also the id, before it acts; a call that fits no branch gets the
// error at the end.
bool StatusNotifierItem::handleMenuCall(const QDBusMessage& message) {
    if (message.interface() == propertiesInterface) {
        // The U makes the version unsigned, as the "u" in `menuXml` asks; a plain 3 would go out
        // as "i".
        return handleProperties(
            message, menuInterface,
            {{"Version", 3U}, {"TextDirection", "ltr"}, {"Status", "normal"}, {"IconThemePath", QStringList()}});
    }
    const QString method = message.member();
    const QString signature = message.signature();
    const QVariantList arguments = message.arguments();
    const auto hasEntry = [](int id) { return id == rootEntry || id == openEntry; };
    if (method == "GetLayout" && signature == "iias" && hasEntry(arguments[0].toInt())) {
        const int parent = arguments[0].toInt();
        const QStringList names = arguments[2].toStringList();
        MenuLayout layout{parent, only(menuEntryProperties(parent), names), {}};
        // The second argument is the depth: 0 asks for the parent alone, -1 for everything below
        // it. With one level of entries, each depth but 0 gives the same. So parent 0 with depth
        // -1 answers the root with entry 1 in it, and parent 1 answers that entry without
        // children.
        if (parent == rootEntry && arguments[1].toInt() != 0) {
            layout.children.append({openEntry, only(menuEntryProperties(openEntry), names), {}});
        }
        // The revision stays at 1, as the layout does not change after construction.
        bus_.send(message.createReply({1U, QVariant::fromValue(layout)}));
    } else if (method == "GetGroupProperties" && signature == "aias") {
        QList<MenuEntryProperties> entries;
        for (const int id : qdbus_cast<QList<int>>(arguments[0])) {
            // Unknown ids are left out of the answer rather than failing the whole call.
            if (hasEntry(id)) {
                entries.append({id, only(menuEntryProperties(id), arguments[1].toStringList())});
            }
        }
        bus_.send(message.createReply(QVariant::fromValue(entries)));
    } else if (method == "GetProperty" && signature == "is" && hasEntry(arguments[0].toInt()) &&
               menuEntryProperties(arguments[0].toInt()).contains(arguments[1].toString())) {
        const QVariant value = menuEntryProperties(arguments[0].toInt()).value(arguments[1].toString());
        // Wrapped so that it is sent as a variant, the "v" of the declared answer, and not as a
        // bare string.
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (method == "Event" && signature == "isvu" && hasEntry(arguments[0].toInt())) {
        // Answered before the handler runs, so the panel does not wait for whatever opening takes.
        bus_.send(message.createReply());
        // Other events, such as "hovered", are answered and otherwise ignored.
        if (arguments[0].toInt() == openEntry && arguments[1].toString() == "clicked") {
            handlers_.menuEntryChosen();
        }
    } else if (method == "EventGroup" && signature == "a(isvu)") {
        QList<int> unknown;
        bool isOpened = false;
        // The type a(isvu) is not registered with Qt, so the argument arrives undecoded and is
        // read by hand.
        const auto events = arguments[0].value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString kind;
            QDBusVariant data;
            uint timestamp = 0;
            events.beginStructure();
            // The data and the timestamp are not used, but they have to be read to get past them
            // to the end of the structure.
            events >> id >> kind >> data >> timestamp;
            events.endStructure();
            if (!hasEntry(id)) {
                unknown.append(id);
            }
            // Gathers the whole group first, so two clicks on the entry in one group open just
            // once. An unknown id is reported back and does not stop the events after it.
            isOpened = isOpened || (id == openEntry && kind == "clicked");
        }
        events.endArray();
        bus_.send(message.createReply(QVariant::fromValue(unknown)));
        if (isOpened) {
            handlers_.menuEntryChosen();
        }
    } else if (method == "AboutToShow" && signature == "i" && hasEntry(arguments[0].toInt())) {
        // False says that the layout the panel already has is still good.
        bus_.send(message.createReply(false));
    } else if (method == "AboutToShowGroup" && signature == "ai") {
        QList<int> unknown;
        for (const int id : qdbus_cast<QList<int>>(arguments[0])) {
            if (!hasEntry(id)) {
                unknown.append(id);
            }
        }
        // Two lists: the entries that need an update, of which there are none, and the ids that we
        // do not know.
        bus_.send(message.createReply({QVariant::fromValue(QList<int>()), QVariant::fromValue(unknown)}));
    } else {
        bus_.send(message.createErrorReply(QDBusError::InvalidArgs, "No such method or entry: " + method));
    }
    // True after the error reply as well, or Qt would send a second answer to the same call.
    return true;
}

// Each id other than the root gets the entry's label, so callers test the id first.
QVariantMap StatusNotifierItem::menuEntryProperties(int id) const {
    if (id == rootEntry) {
        // Tells the panel that the root has entries below it.
        return {{"children-display", "submenu"}};
    }
    return {{"label", menuLabel_}};
}

// Answers the standard properties interface for both objects from the map given. The interface
// named in the call has to be the object's own: a GetAll on the item path that names the menu's
// interface gets an error.
bool StatusNotifierItem::handleProperties(const QDBusMessage& message, const QString& interface,
                                          const QVariantMap& properties) {
    const QString method = message.member();
    const QVariantList arguments = message.arguments();
    if (method == "GetAll" && message.signature() == "s" && arguments[0].toString() == interface) {
        bus_.send(message.createReply(properties));
    } else if (method == "Get" && message.signature() == "ss" && arguments[0].toString() == interface &&
               properties.contains(arguments[1].toString())) {
        // Get is declared to return a variant, hence the wrapping. GetAll needs none, since Qt
        // sends a QVariantMap as a{sv}, with each value in a variant already.
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(arguments[1].toString())))));
    } else if (method == "Set") {
        // Refused whatever the interface or the property, as nothing here can be written from
        // outside.
        bus_.send(message.createErrorReply(QDBusError::PropertyReadOnly, "The properties are read only"));
    } else {
        bus_.send(message.createErrorReply(QDBusError::InvalidArgs, "No such interface or property"));
    }
    return true;
}

} // namespace larkmoor

#include "StatusNotifierItem.moc"
