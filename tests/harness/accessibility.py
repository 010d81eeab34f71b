"""The accessibility bus, and what a screen reader learns of a program through it."""

import dataclasses
import re

import dbus

from .waiting import wait_for

_ATSPI = "org.a11y.atspi."
_PROPERTIES = "org.freedesktop.DBus.Properties"
_ROOT = "/org/a11y/atspi/accessible/root"
_CHECKED, _FOCUSED, _SELECTED, _SHOWING, _READ_ONLY = (1 << bit for bit in (4, 12, 23, 25, 43))


@dataclasses.dataclass(frozen=True)
class Box:
    """A rectangle on the screen."""

    x: int
    y: int
    width: int
    height: int

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    def point(self, across=0.5, down=0.5):
        return self.x + int(self.width * across), self.y + int(self.height * down)


@dataclasses.dataclass(frozen=True)
class Element:
    """A window, control or text as it was when it was read. `text` is what an entry field holds, and `value` is
    (current, minimum, maximum) for a control that has a value."""

    name: str
    role: str
    description: str
    text: str
    box: Box
    enabled: bool
    checked: bool
    focused: bool
    value: tuple = None
    selected: bool = False


class Accessibility:
    """Programs started afterwards describe themselves on this bus."""

    def __init__(self, sandbox, session_bus):
        sandbox.start("/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1",
                      env={"GSETTINGS_BACKEND": "memory"})
        session_bus.wait_for_name("org.a11y.Bus")
        address = session_bus.connect().call_blocking("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                      "", [])
        self._sandbox, self._address = sandbox, address
        self._bus = dbus.bus.BusConnection(address)
        self._bus.set_exit_on_disconnect(False)
        sandbox.callback(self._bus.close)
        self._children((_ATSPI + "Registry", _ROOT))
        self._focus_log = None
        sandbox.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def elements(self, pid):
        """Everything that the process has on screen, in reading order."""
        return wait_for(lambda: self._try_reading(pid), "a screen that holds still")[0]

    def listen_for_focus(self):
        """From now on, programs tell this bus each time a control takes the focus, as they do while a screen reader
        listens. Must come before the program starts."""
        self._focus_log = self._sandbox.start(
            "dbus-monitor", "--address", self._address,
            f"type='signal',interface='{_ATSPI}Event.Object',member='StateChanged',arg0='focused'", name="focus")
        self._focus_log.wait_for_log("NameAcquired")
        self._bus.call_blocking(_ATSPI + "Registry", "/org/a11y/atspi/registry", _ATSPI + "Registry", "RegisterEvent",
                                "sass", ["object:state-changed:focused", [], ""])

    def focus_events(self):
        """The name and role of each control that has taken the focus since `listen_for_focus`, in order; None for
        one that has gone since."""
        events = re.findall(r"sender=(\S+) .*? path=(\S+); interface=\S+; member=StateChanged\n\s+string \"focused\""
                            r"\n\s+int32 1\n", self._focus_log.log)
        return [self._name_and_role(node) for node in events]

    def _name_and_role(self, node):
        try:
            return (str(self._bus.call_blocking(*node, _PROPERTIES, "Get", "ss", [_ATSPI + "Accessible", "Name"])),
                    str(self._call(node, "Accessible", "GetRoleName")))
        except dbus.DBusException:
            return None

    def _try_reading(self, pid):
        try:
            return [[element for program in self._children((_ATSPI + "Registry", _ROOT)) if self._pid(program) == pid
                     for window in self._children(program) for element in self._read(window)]]
        except dbus.DBusException:
            return None  # Something went away while it was being read.

    def _read(self, node):
        low, high = self._call(node, "Accessible", "GetState")
        state = high << 32 | low
        if not state & _SHOWING:
            return
        role = str(self._call(node, "Accessible", "GetRoleName"))
        name, description = (str(self._bus.call_blocking(*node, _PROPERTIES, "Get", "ss", [_ATSPI + "Accessible", key]))
                             for key in ("Name", "Description"))
        text = str(self._call(node, "Text", "GetText", "ii", 0, -1)) if role == "text" else ""
        box = Box(*map(int, self._call(node, "Component", "GetExtents", "u", 0)))
        if role == "text":
            # Fields are laid out at twice their size and scaled down, and Qt reports the size before scaling.
            box = Box(box.x, box.y, box.width // 2, box.height // 2)
        value = None
        if _ATSPI + "Value" in self._call(node, "Accessible", "GetInterfaces"):
            value = tuple(float(self._bus.call_blocking(*node, _PROPERTIES, "Get", "ss", [_ATSPI + "Value", key]))
                          for key in ("CurrentValue", "MinimumValue", "MaximumValue"))
        yield Element(name, role, description, text, box, enabled=not state & _READ_ONLY,
                      checked=bool(state & _CHECKED), focused=bool(state & _FOCUSED), value=value,
                      selected=bool(state & _SELECTED))
        for child in self._children(node):
            yield from self._read(child)

    def _pid(self, node):
        return self._bus.call_blocking("org.freedesktop.DBus", "/", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", "s", [node[0]])

    def _children(self, node):
        return self._call(node, "Accessible", "GetChildren")

    def _call(self, node, interface, method, signature="", *arguments):
        return self._bus.call_blocking(*node, _ATSPI + interface, method, signature, arguments)
