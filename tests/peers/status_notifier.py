"""A strict StatusNotifierWatcher with a host, written from the D-Bus interfaces of the items and their menus.

It runs as a program of its own on the session bus. Each registered item is read as a panel would read it, at once
and after each of its signals; whatever a panel could not use is printed as a line that starts with "violation:".
"Checked NAME" follows each reading that found nothing wrong. With --replace it takes the name over from a running
watcher in one step, as a panel started again in place of the old one does; either gives the name up when asked.
"""

import sys
import traceback

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

_WATCHER_XML = f"""<node><interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""

_ITEM_METHODS = {"ContextMenu": "ii", "Activate": "ii", "SecondaryActivate": "ii", "Scroll": "is"}
_ITEM_PROPERTIES = {
    "Category": "s", "Id": "s", "Title": "s", "Status": "s", "IconName": "s", "IconPixmap": "a(iiay)",
    "ToolTip": "(sa(iiay)ss)",
}
_ITEM_OPTIONAL_PROPERTIES = {
    "WindowId": "i", "OverlayIconName": "s", "OverlayIconPixmap": "a(iiay)", "AttentionIconName": "s",
    "AttentionIconPixmap": "a(iiay)", "AttentionMovieName": "s", "ItemIsMenu": "b", "Menu": "o",
}
_CATEGORIES = {"ApplicationStatus", "Communications", "SystemServices", "Hardware"}
_STATUSES = {"Passive", "Active", "NeedsAttention"}
_MENU_METHODS = {"GetLayout": "iias", "GetGroupProperties": "aias", "Event": "isvu", "AboutToShow": "i"}
_MENU_ENTRY_TYPES = {"label": "s", "enabled": "b", "visible": "b", "type": "s", "children-display": "s"}


class Violation(Exception):
    pass


def expect(condition, complaint):
    if not condition:
        raise Violation(complaint)


class Watcher:
    """With `drops_first`, it lets go of the first item that registers once it has checked it, as a panel does whose
    own reading of the item failed."""

    def __init__(self, bus, drops_first=False):
        self._bus = bus
        self._items = {}  # bus name: (object path, signal subscriptions)
        self._drops = drops_first
        interface = Gio.DBusNodeInfo.new_for_xml(_WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", interface, self._call, self._property, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self._owner_changed)

    def _call(self, _bus, sender, _path, _interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
            return
        (service,) = parameters.unpack()
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        try:
            expect(self._owner(name) == sender, f"{sender} registered {service}, a name that it does not own")
        except (Violation, GLib.Error) as error:
            report(error)
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", str(error))
            return
        invocation.return_value(None)
        if name in self._items:
            return
        subscriptions = [self._bus.signal_subscribe(sender, ITEM, signal, path, None, Gio.DBusSignalFlags.NONE,
                                                    lambda *_: self._check(name, path))
                         for signal in ("NewTitle", "NewIcon", "NewToolTip", "NewStatus")]
        self._items[name] = (path, subscriptions)
        self._emit("StatusNotifierItemRegistered", name + path)
        GLib.idle_add(self._check, name, path)

    def _property(self, _bus, _sender, _path, _interface, wanted):
        if wanted == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [name + path for name, (path, _) in self._items.items()])
        return GLib.Variant("b", True) if wanted == "IsStatusNotifierHostRegistered" else GLib.Variant("i", 0)

    def _owner_changed(self, _bus, _sender, _path, _interface, _signal, parameters):
        name, _old, new = parameters.unpack()
        if not new and name in self._items:
            self._drop(name)

    def _drop(self, name):
        path, subscriptions = self._items.pop(name)
        for subscription in subscriptions:
            self._bus.signal_unsubscribe(subscription)
        self._emit("StatusNotifierItemUnregistered", name + path)

    def _emit(self, signal, item):
        self._bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, signal, GLib.Variant("(s)", (item,)))

    def _owner(self, name):
        return self._ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         GLib.Variant("(s)", (name,)))[0]

    def _ask(self, name, path, interface, method, arguments=None):
        return self._bus.call_sync(name, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE, 5000,
                                   None).unpack()

    def _check(self, name, path):
        if name not in self._items:
            return False
        try:
            self._check_item(name, path)
            print(f"checked {name}", flush=True)
            if self._drops:
                self._drops = False
                self._drop(name)
                print(f"dropped {name}", flush=True)
        except Violation as error:
            report(error)
        except GLib.Error as error:
            # An item that leaves while it is read has done nothing wrong.
            if self._ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)))[0]:
                report(error)
        return False

    def _interface(self, name, path, interface, methods, properties):
        (xml,) = self._ask(name, path, "org.freedesktop.DBus.Introspectable", "Introspect")
        info = Gio.DBusNodeInfo.new_for_xml(xml).lookup_interface(interface)
        expect(info, f"{name}{path} does not offer {interface}")
        for method, signature in methods.items():
            declared = info.lookup_method(method)
            expect(declared and "".join(arg.signature for arg in declared.in_args) == signature,
                   f"{interface}.{method} does not take {signature}")
        for property_name, signature in properties.items():
            declared = info.lookup_property(property_name)
            expect(declared and declared.signature == signature, f"{interface}.{property_name} is not {signature}")

    def _all(self, name, path, interface):
        reply = self._bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                                    GLib.Variant("(s)", (interface,)), None, Gio.DBusCallFlags.NONE, 5000, None)
        return entries(reply.get_child_value(0))

    def _check_item(self, name, path):
        self._interface(name, path, ITEM, _ITEM_METHODS, _ITEM_PROPERTIES)
        values = self._all(name, path, ITEM)
        for property_name, signature in {**_ITEM_PROPERTIES, **_ITEM_OPTIONAL_PROPERTIES}.items():
            expect(property_name in values or property_name in _ITEM_OPTIONAL_PROPERTIES, f"no {property_name}")
            if property_name in values:
                expect(values[property_name].get_type_string() == signature,
                       f"{property_name} is {values[property_name].get_type_string()}, not {signature}")
        item = {key: value.unpack() for key, value in values.items()}
        expect(item["Category"] in _CATEGORIES, f"the category {item['Category']!r}")
        expect(item["Status"] in _STATUSES, f"the status {item['Status']!r}")
        expect(item["Id"], "an empty Id")
        expect(item["IconName"] or item["IconPixmap"], "neither an icon name nor a picture")
        for width, height, argb in item["IconPixmap"] + item["ToolTip"][1]:
            expect(width > 0 and height > 0 and len(argb) == width * height * 4,
                   f"a picture of {width}x{height} with {len(argb)} bytes")
        if "Menu" in item and item["Menu"] != "/":
            self._check_menu(name, item["Menu"])

    def _check_menu(self, name, path):
        self._interface(name, path, MENU, _MENU_METHODS, {"Version": "u"})
        expect(self._all(name, path, MENU)["Version"].unpack() >= 2, "a menu older than version 2")
        reply = self._bus.call_sync(name, path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), None,
                                    Gio.DBusCallFlags.NONE, 5000, None)
        expect(reply.get_type_string() == "(u(ia{sv}av))", f"a layout of the type {reply.get_type_string()}")
        root = reply.get_child_value(1)
        expect(root.get_child_value(0).get_int32() == 0, "a layout whose root is not entry 0")
        self._check_entry(root)

    def _check_entry(self, entry):
        properties = entries(entry.get_child_value(1))
        for key, value in properties.items():
            wanted = _MENU_ENTRY_TYPES.get(key)
            expect(wanted is None or value.get_type_string() == wanted, f"the menu property {key} is not {wanted}")
        below = entry.get_child_value(2)
        children = [below.get_child_value(index).get_variant() for index in range(below.n_children())]
        expect(not children or properties.get("children-display", GLib.Variant("s", "")).unpack() == "submenu",
               "entries below one that does not say it has a submenu")
        for child in children:
            expect(child.get_type_string() == "(ia{sv}av)", f"a menu entry of the type {child.get_type_string()}")
            self._check_entry(child)


def entries(dictionary):
    """The values of an a{sv} as variants, by key."""
    pairs = (dictionary.get_child_value(index) for index in range(dictionary.n_children()))
    return {pair.get_child_value(0).get_string(): pair.get_child_value(1).get_variant() for pair in pairs}


def report(error):
    text = str(error) if isinstance(error, Violation) else traceback.format_exception_only(error)[-1].strip()
    print(f"violation: {text}", flush=True)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    watcher = Watcher(bus, drops_first="--drop-first" in sys.argv[1:])
    loop = GLib.MainLoop()
    flags = Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT
    if "--replace" in sys.argv[1:]:
        flags |= Gio.BusNameOwnerFlags.REPLACE
    Gio.bus_own_name_on_connection(bus, WATCHER, flags, lambda *_: print("watching", flush=True),
                                   lambda *_: loop.quit())
    loop.run()
    del watcher
    return 1


if __name__ == "__main__":
    sys.exit(main())
