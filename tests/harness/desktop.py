"""The parts of a desktop session: message buses, display, window manager, panel and settings portal."""

import dbus

from .waiting import wait_for

_BUS_CONFIG = """<busconfig>
  <listen>{address}</listen>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>"""


class Bus:
    """A D-Bus daemon of the kind "session" or "system" that activates nothing by itself."""

    def __init__(self, sandbox, kind):
        self._sandbox = sandbox
        self.address = f"unix:path={sandbox.runtime}/{kind}-bus"
        config = sandbox.root / f"{kind}-bus.conf"
        config.write_text(_BUS_CONFIG.format(address=self.address))
        self.process = sandbox.start("dbus-daemon", "--nofork", "--print-address", f"--config-file={config}",
                                     name=f"{kind}-bus")
        self.process.wait_for_log("guid=")
        sandbox.env[f"DBUS_{kind.upper()}_BUS_ADDRESS"] = self.address

    def connect(self):
        connection = dbus.bus.BusConnection(self.address)
        connection.set_exit_on_disconnect(False)
        self._sandbox.callback(connection.close)
        return connection

    def has_name(self, name):
        reply = self._sandbox.run("dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/", "org.freedesktop.DBus.NameHasOwner", f"string:{name}")
        return "boolean true" in reply.stdout

    def wait_for_name(self, name):
        wait_for(lambda: self.has_name(name), f"{name} on the bus")


class MockService:
    """One object with one interface on the session bus, made up as the test goes."""

    def __init__(self, sandbox, session_bus, name, path, interface):
        self._object, self._interface = (name, path), interface
        sandbox.start("/usr/bin/python3", "-m", "dbusmock", "--session", name, path, interface, name=name)
        session_bus.wait_for_name(name)
        self._bus = session_bus.connect()

    def add_method(self, name, takes, returns, code):
        self._control("AddMethod", "sssss", self._interface, name, takes, returns, code)

    def add_property(self, name, value):
        self._control("AddProperty", "ssv", self._interface, name, value)

    def emit(self, name, signature, *arguments):
        self._control("EmitSignal", "sssav", self._interface, name, signature, arguments)

    def calls(self, method):
        """The arguments of each call so far."""
        return [arguments for _time, arguments in self._control("GetMethodCalls", "s", method)]

    def _control(self, method, signature, *arguments):
        return self._bus.call_blocking(*self._object, "org.freedesktop.DBus.Mock", method, signature, arguments)


class Display:
    """A virtual X11 screen."""

    def __init__(self, sandbox, size="1280x800"):
        self._sandbox = sandbox
        self.process = sandbox.start("Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", f"{size}x24")
        self.name = ":" + self.process.wait_for_log(r"(?m)^(\d+)\n")[1]
        sandbox.env["DISPLAY"] = self.name

    def screenshot(self, path):
        self._sandbox.run("import", "-window", "root", path)

    def pixels(self, x, y, width=1, height=1):
        """The grey level of each pixel of a rectangle."""
        return self._sandbox.run("import", "-silent", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                                 "-depth", "8", "gray:-", text=False).stdout

    def clipboard(self):
        return self._sandbox.run("xclip", "-out", "-selection", "clipboard", check=False).stdout


class WindowManager:
    def __init__(self, sandbox):
        self.process = sandbox.start("openbox", "--sm-disable", "--startup", "echo managing")
        self.process.wait_for_log("managing")


class Panel:
    """A bar along the "top" or "bottom" edge of the screen, with a system tray at its right end."""

    HEIGHT = 28

    def __init__(self, sandbox, edge="top", colour="0x202124"):
        self.process = sandbox.start("trayer", "--edge", edge, "--align", "right", "--widthtype", "pixel",
                                     "--width", "320", "--height", self.HEIGHT, "--padding", "4",
                                     "--transparent", "true", "--alpha", "0", "--tint", colour)
        # It ends at once on a screen that already has a tray.
        wait_for(lambda: sandbox.run("xdotool", "search", "--onlyvisible", "--class", "trayer", check=False).stdout
                 or self.process.poll() is not None, "the panel")

    def stop(self):
        self.process.stop()


class StatusNotifierHost:
    """A stand-in for a panel that takes its items over D-Bus. It must be there before the item's program starts."""

    _WATCHER, _ITEM = "org.kde.StatusNotifierWatcher", "org.kde.StatusNotifierItem"

    def __init__(self, sandbox, session_bus):
        self._watcher = MockService(sandbox, session_bus, self._WATCHER, "/StatusNotifierWatcher", self._WATCHER)
        self._watcher.add_property("IsStatusNotifierHostRegistered", True)
        self._watcher.add_method("RegisterStatusNotifierItem", "s", "", "")
        self._bus = session_bus.connect()

    def item(self):
        """The properties of the item, once it has registered."""
        return self._call(dbus.PROPERTIES_IFACE, "GetAll", "s", self._ITEM)

    def activate(self):
        self._call(self._ITEM, "Activate", "ii", 0, 0)

    def _call(self, interface, method, signature, *arguments):
        (service,), *_ = wait_for(lambda: self._watcher.calls("RegisterStatusNotifierItem"), "a status notifier item")
        return self._bus.call_blocking(service, "/StatusNotifierItem", interface, method, signature, arguments,
                                       byte_arrays=True)


class SettingsPortal:
    """A stand-in for the portal that tells applications the desktop's colour scheme."""

    _SCHEMES = {"default": 0, "dark": 1, "light": 2}
    _KEY = ["org.freedesktop.appearance", "color-scheme"]

    def __init__(self, sandbox, session_bus, scheme):
        self._portal = MockService(sandbox, session_bus, "org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings")
        self.set_scheme(scheme)

    def set_scheme(self, scheme):
        number = self._SCHEMES[scheme]
        self._portal.add_method("Read", "ss", "v",
                                f"assert list(args) == {self._KEY}; ret = dbus.UInt32({number}, variant_level=2)")
        self._portal.emit("SettingChanged", "ssv", *self._KEY, dbus.UInt32(number))
