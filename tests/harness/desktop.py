"""The parts of a desktop session: message buses, display, window manager, panel and settings portal."""

import pathlib
import re
import tempfile

import dbus

from .accessibility import Box
from .sandbox import ROOT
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

    def split(self, *boxes):
        """Makes the screen as many monitors side by side, each a `Box`, as a desktop with several shows them. They are
        named "first", "second" and so on, which is how QT_SCREEN_SCALE_FACTORS may name them."""
        for number, box in enumerate(boxes):
            name = ("first", "second", "third")[number]
            self._sandbox.run("xrandr", "--setmonitor", name, f"{box.width}/300x{box.height}/200+{box.x}+{box.y}",
                              "screen" if number == 0 else "none")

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
    """A bar along the "top" or "bottom" edge of the screen, with a system tray at its right end. Like a desktop's panel
    it keeps windows off its part of the screen."""

    HEIGHT = 28

    def __init__(self, sandbox, edge="top", colour="0x202124"):
        self.process = sandbox.start("trayer", "--edge", edge, "--align", "right", "--widthtype", "pixel",
                                     "--width", "320", "--height", self.HEIGHT, "--padding", "4",
                                     "--SetPartialStrut", "true",
                                     "--transparent", "true", "--alpha", "0", "--tint", colour)
        # It ends at once on a screen that already has a tray.
        wait_for(lambda: sandbox.run("xdotool", "search", "--onlyvisible", "--class", "trayer", check=False).stdout
                 or self.process.poll() is not None, "the panel")

    def stop(self):
        self.process.stop()


def _window_manager_name(sandbox):
    """The name that the running window manager gives itself, or None."""
    check = re.search(r"# (0x\w+)", sandbox.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout)
    name = check and re.search(r'= "(.*)"', sandbox.run("xprop", "-id", check[1], "_NET_WM_NAME", check=False).stdout)
    return name and name[1]


def _shown_window(sandbox, window_class):
    """The box of the widest visible window of that class, once there is one."""

    def widest():
        ids = sandbox.run("xdotool", "search", "--onlyvisible", "--class", window_class, check=False).stdout.split()
        boxes = [sandbox.run("xdotool", "getwindowgeometry", "--shell", each).stdout for each in ids]
        found = [Box(*(int(re.search(rf"{key}=(-?\d+)", box)[1]) for key in ("X", "Y", "WIDTH", "HEIGHT")))
                 for box in boxes]
        return max(found, key=lambda box: box.width, default=None)

    return wait_for(widest, f"a window of {window_class}")


_XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="{dark}"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{height}"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/><value type="int" value="2"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>"""


class XfcePanel:
    """Xfce's panel along the top of the screen, with Xfce's window manager in place of the one there was. Its only
    plugin is the notification area at the right end, which shows status notifier items and XEmbed icons alike."""

    HEIGHT = 26

    def __init__(self, sandbox, session_bus, dark=True):
        self._sandbox = sandbox
        channel = sandbox.home / ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
        channel.parent.mkdir(parents=True, exist_ok=True)
        channel.write_text(_XFCE_PANEL.format(dark=str(dark).lower(), height=self.HEIGHT))
        (xfconfd,) = pathlib.Path("/usr/lib").glob("*/xfce4/xfconf/xfconfd")
        sandbox.start(xfconfd)
        session_bus.wait_for_name("org.xfce.Xfconf")
        sandbox.start("xfwm4", "--replace", "--compositor=off")
        wait_for(lambda: _window_manager_name(sandbox) == "Xfwm4", "Xfce's window manager")
        self.process = sandbox.start("xfce4-panel", "--disable-wm-check")
        session_bus.wait_for_name("org.kde.StatusNotifierWatcher")
        self.box = _shown_window(sandbox, "xfce4-panel")


class LxqtPanel:
    """LXQt's panel along the "top" or "bottom" edge of the screen in one of its `theme`s, with a taskbar and, at its
    right end, the `trays` named: "statusnotifier" for status notifier items, "tray" for XEmbed icons. The tray keeps
    each icon's window out of sight and draws a copy of it."""

    def __init__(self, sandbox, session_bus, theme="Clearlooks", trays=("statusnotifier", "tray"), edge="top"):
        config = sandbox.home / ".config/lxqt"
        config.mkdir(parents=True, exist_ok=True)
        (config / "lxqt.conf").write_text(f"[General]\ntheme={theme}\n")
        plugins = ["taskbar", *trays]
        (config / "panel.conf").write_text(f"[General]\npanels=panel1\n\n[panel1]\nposition={edge.title()}\nplugins="
                                           + ",".join(plugins) + "".join(f"\n\n[{each}]\ntype={each}" for each in plugins))
        self.process = sandbox.start("lxqt-panel")
        if "statusnotifier" in trays:
            session_bus.wait_for_name("org.kde.StatusNotifierWatcher")
        if "tray" in trays:
            self.process.wait_for_log("Manager selection claimed")
        self.box = _shown_window(sandbox, "lxqt-panel")


class StatusNotifierHost:
    """A panel that takes its items over D-Bus, as in most Wayland sessions. It must be there before the item's program
    starts. What it finds wrong with an item is among `violations`. One that `replaces` takes the bus name over from
    the one before in one step, and that one ends."""

    _ITEM = "org.kde.StatusNotifierItem"

    def __init__(self, sandbox, session_bus, replaces=False):
        self.process = sandbox.start("/usr/bin/python3", ROOT / "tests/peers/status_notifier.py",
                                     *(["--replace"] if replaces else []), name="panel")
        self.process.wait_for_log("^watching")
        self._bus = session_bus.connect()

    @property
    def violations(self):
        return re.findall(r"(?m)^violation: .*", self.process.log)

    def item(self):
        """The properties of the item, once it has registered and been found sound."""
        return self._call(dbus.PROPERTIES_IFACE, "GetAll", "s", self._ITEM)

    def activate(self, x, y):
        """A click on the item at that point of the screen."""
        self._call(self._ITEM, "Activate", "ii", x, y)

    def menu(self):
        """The labels of the item's menu, by entry."""
        _revision, (_root, _properties, entries) = self._call("com.canonical.dbusmenu", "GetLayout", "iias", 0, -1, [],
                                                              path=self.item()["Menu"])
        return {label: number for number, properties, _ in entries if (label := properties.get("label"))}

    def click_menu(self, label):
        entry = self.menu()[label]
        self._call("com.canonical.dbusmenu", "Event", "isvu", entry, "clicked", dbus.Int32(0, variant_level=1), 0,
                   path=self.item()["Menu"])

    def _call(self, interface, method, signature, *arguments, path="/StatusNotifierItem"):
        (service,) = wait_for(lambda: set(re.findall(r"(?m)^checked (.*)", self.process.log)), "a sound item")
        return self._bus.call_blocking(service, path, interface, method, signature, arguments, byte_arrays=True)


class Compositor:
    """A Wayland session on a virtual screen, whose X server for older programs is the `name` of its display."""

    def __init__(self, sandbox, size="1280x800"):
        width, height = size.split("x")
        self._sandbox = sandbox
        # Screenshots are given only to clients of a compositor that debugs.
        self.process = sandbox.start("weston", "--backend=headless-backend.so", "--use-pixman", f"--width={width}",
                                     f"--height={height}", "--xwayland", "--idle-time=0", "--socket=wayland-0",
                                     "--debug")
        self.name = self.process.wait_for_log(r"xserver listening on display (:\d+)")[1]
        sandbox.env.update(DISPLAY=self.name, WAYLAND_DISPLAY="wayland-0", XDG_SESSION_TYPE="wayland")

    def screenshot(self, path):
        """What the compositor shows on its screen, which its X server does not know."""
        folder = pathlib.Path(tempfile.mkdtemp(dir=self._sandbox.root))
        self._sandbox.run("weston-screenshooter", cwd=folder)
        (shot,) = folder.iterdir()
        shot.rename(path)
        folder.rmdir()

    def pixels(self, x, y, width=1, height=1):
        """The grey level of each pixel of a rectangle of the screen."""
        shot = self._sandbox.root / "compositor.png"
        self.screenshot(shot)
        return self._sandbox.run("convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "gray:-",
                                 text=False).stdout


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
