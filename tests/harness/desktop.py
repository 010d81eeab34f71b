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
        wait_for(lambda: sandbox.run("xdotool", "search", "--onlyvisible", "--class", "trayer", check=False).stdout,
                 "the panel")

    def stop(self):
        self.process.stop()


class SettingsPortal:
    """A stand-in for the portal that tells applications the desktop's colour scheme."""

    _SERVICE, _PATH = "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"
    _SETTINGS, _MOCK = "org.freedesktop.portal.Settings", "org.freedesktop.DBus.Mock"
    _SCHEMES = {"default": 0, "dark": 1, "light": 2}

    def __init__(self, sandbox, session_bus, scheme):
        self.process = sandbox.start("/usr/bin/python3", "-m", "dbusmock", "--session", self._SERVICE, self._PATH,
                                     self._SETTINGS, name="portal")
        session_bus.wait_for_name(self._SERVICE)
        self._bus = session_bus.connect()
        self.set_scheme(scheme)

    def set_scheme(self, scheme):
        number = self._SCHEMES[scheme]
        read = ("assert list(args) == ['org.freedesktop.appearance', 'color-scheme']\n"
                f"ret = dbus.UInt32({number}, variant_level=2)")
        self._mock("AddMethod", "sssss", self._SETTINGS, "Read", "ss", "v", read)
        self._mock("EmitSignal", "sssav", self._SETTINGS, "SettingChanged", "ssv",
                   ["org.freedesktop.appearance", "color-scheme", dbus.UInt32(number)])

    def _mock(self, method, signature, *arguments):
        self._bus.call_blocking(self._SERVICE, self._PATH, self._MOCK, method, signature, arguments)
