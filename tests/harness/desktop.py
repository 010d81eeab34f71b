"""The parts of a desktop session: message buses, display, window manager, panel and settings portal."""

import json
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


def registered_items(connection):
    """The bus names of the items that the panel's watcher has registered, asked over a connection to the session
    bus."""
    reply = connection.call_blocking("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                dbus.PROPERTIES_IFACE, "Get", "ss",
                                                ["org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"])
    return [str(each).split("/")[0] for each in reply]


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
        # The server's keyboard takes the keymap of whichever device typed last, and each time that device changes
        # it tells every client that the keymap has changed. A window manager then lets go of all its key bindings
        # and takes them again, and a key pressed meanwhile, such as the F4 of alt+F4, goes to the window instead.
        # So the test keyboard that xdotool types on types once before any client is there.
        sandbox.run("xdotool", "key", "shift")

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
    the one before in one step, and that one ends. One that `drops_first` lets go of the first item once it has
    checked it, as GNOME's extension does when its own reading of the item goes wrong."""

    _ITEM = "org.kde.StatusNotifierItem"

    def __init__(self, sandbox, session_bus, replaces=False, drops_first=False):
        self.process = sandbox.start("/usr/bin/python3", ROOT / "tests/peers/status_notifier.py",
                                     *(["--replace"] if replaces else []), *(["--drop-first"] if drops_first else []),
                                     name="panel")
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


_SHELL_HOOKS = """function init() {}
// Lets the tests read what the Shell shows through its Eval method.
function enable() { global.context.unsafe_mode = true; }
function disable() {}
"""


class GnomeShell:
    """GNOME Shell as a headless Wayland session on a virtual screen, with the AppIndicator extension as the panel's
    host of status notifier items and Xwayland as the X server of its `name`. The pointer and the keyboard are
    mutter's remote desktop devices; what the Shell shows is read in the Shell itself."""

    _HOOKS = "larkmoor-test-hooks@dev.larkmoor"
    _INDICATORS = "ubuntu-appindicators@ubuntu.com"
    _BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # the kernel's codes of the left, middle and right buttons
    _KEYS = {"ctrl": 0xffe3, "alt": 0xffe9, "Tab": 0xff09, "Return": 0xff0d, "Right": 0xff53, "Down": 0xff54}  # keysyms
    _ITEMS = """Object.values(Main.panel.statusArea)
        .filter(each => each.constructor.name.includes('IndicatorStatusIcon') && each.visible
                && each.get_width() > 0)"""

    def __init__(self, sandbox, session_bus, size="1280x800"):
        self._sandbox = sandbox
        hooks = sandbox.home / ".local/share/gnome-shell/extensions" / self._HOOKS
        hooks.mkdir(parents=True)
        (hooks / "metadata.json").write_text(json.dumps({"uuid": self._HOOKS, "name": "Test hooks",
                                                         "description": "Unsafe mode", "shell-version": ["43"]}))
        (hooks / "extension.js").write_text(_SHELL_HOOKS)
        # The settings live in a file, since the bus starts no settings service.
        settings = sandbox.home / ".config/glib-2.0/settings/keyfile"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(f"[org/gnome/shell]\nenabled-extensions=['{self._INDICATORS}', '{self._HOOKS}']\n"
                            "welcome-dialog-last-shown-version='999'\n")
        sandbox.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="keyfile")
        self.process = sandbox.start("gnome-shell", "--headless", "--wayland", "--virtual-monitor", size,
                                     "--wayland-display=wayland-0", "--sm-disable")
        session_bus.wait_for_name("org.gnome.Shell")
        session_bus.wait_for_name("org.kde.StatusNotifierWatcher")
        self._bus = session_bus.connect()

        def started():
            try:
                return self._evaluate("Main.layoutManager._startingUp") is False
            except dbus.DBusException:  # before the Shell has put its object on the bus
                return False

        wait_for(started, "the Shell to start up")
        self._evaluate("Main.overview.hide()")
        wait_for(lambda: self._evaluate("Main.overview.visible") is False, "the overview to close")
        self.name = self._evaluate("GLib.getenv('DISPLAY')")
        sandbox.env.update(DISPLAY=self.name, XAUTHORITY=self._evaluate("GLib.getenv('XAUTHORITY')"),
                           WAYLAND_DISPLAY="wayland-0")
        desktop = self._bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        self._input = dbus.Interface(
            self._bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                 desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")),
            "org.gnome.Mutter.RemoteDesktop.Session")
        self._input.Start()

    def _evaluate(self, code):
        """What JavaScript code in the Shell comes to, as JSON can carry it."""
        ok, result = self._bus.call_blocking("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval", "s",
                                             [code])
        assert ok, f"{code}: {result}"
        return json.loads(result) if result else None

    def indicator(self):
        """The box of the one status notifier item in the panel, once it is there with its menu.

        Until an item has answered a call to activate it, the extension takes the release of a click on it for the
        second click of a double click, so that a click that closes its menu activates it too. From here on it knows
        the item as one that answers."""

        def found():
            boxes = self._evaluate(f"""{self._ITEMS}.filter(each => each.menu.numMenuItems > 0)
                .map(each => [...each.get_transformed_position(), ...each.get_transformed_size()].map(Math.round))""")
            # An item that has just come has a place only once the Shell has laid the panel out again.
            return len(boxes) == 1 and None not in boxes[0] and Box(*boxes[0])

        box = wait_for(found, "an item in the panel")
        self._evaluate(f"{self._ITEMS}[0]._indicator.supportsActivation ??= true")
        return box

    def menu(self):
        """The labels of the panel's menu that is open, or None."""
        return self._evaluate("""Main.panel.menuManager.activeMenu?.isOpen
            ? Main.panel.menuManager.activeMenu._getMenuItems().map(each => each.label?.text ?? '') : null""")

    def shown_windows(self):
        """The titles of the windows that the Shell draws."""
        return self._evaluate("global.get_window_actors().filter(each => each.visible)"
                              ".map(each => each.meta_window.get_title())")

    def switcher(self):
        """The titles of the windows that the switcher of Alt+Tab has."""
        return self._evaluate("global.display.get_tab_list(Meta.TabList.NORMAL, null).map(each => each.get_title())")

    def menu_entry(self, label):
        """The box of that entry of the panel's open menu, once it is shown."""

        def found():
            # Once it has faded in, where it stands still.
            boxes = self._evaluate(f"""Main.panel.menuManager.activeMenu?.isOpen
                    && Main.panel.menuManager.activeMenu.actor.opacity === 255
                ? Main.panel.menuManager.activeMenu._getMenuItems()
                    .filter(each => each.label?.text === {json.dumps(label)} && each.visible)
                    .map(each => [...each.get_transformed_position(), ...each.get_transformed_size()].map(Math.round))
                : []""")
            return boxes and Box(*boxes[0])

        return wait_for(found, f"{label} in the panel's menu")

    def show_overview(self):
        self._evaluate("Main.overview.show()")
        wait_for(lambda: self._evaluate("Main.overview.visible && !Main.overview.animationInProgress"), "the overview")

    def overview(self):
        """The titles of the windows that the Activities overview shows while it is open."""
        return self._evaluate("""(function windows(actor) {
            return [...(actor.metaWindow && actor.constructor.name.includes('WindowPreview') && actor.visible
                        ? [actor.metaWindow.get_title()] : []),
                    ...actor.get_children().flatMap(windows)];
        })(Main.layoutManager.overviewGroup)""")

    def move_to(self, x, y):
        """The pointer moves by steps, which the Shell adds up where it is."""

        def arrived():
            here = self._evaluate("global.get_pointer().slice(0, 2)")
            if here == [x, y]:
                return True
            self._input.NotifyPointerMotionRelative(float(x - here[0]), float(y - here[1]))
            return False

        wait_for(arrived, f"the pointer at {x}, {y}")

    def click_at(self, x, y, button=1, times=1):
        """Clicks that many `times` in a row, as quickly as a double click."""
        self.move_to(x, y)
        for pressed in (True, False) * times:
            self._input.NotifyPointerButton(self._BUTTONS[button], pressed)

    def press(self, keys):
        """Keys held down together, written as "ctrl+alt+Tab", and let go in the other order."""
        keysyms = [self._KEYS[each] for each in keys.split("+")]
        for keysym, pressed in [(each, True) for each in keysyms] + [(each, False) for each in reversed(keysyms)]:
            self._input.NotifyKeyboardKeysym(keysym, pressed)

    def focus_in_panel(self, name):
        """Takes the keyboard to the top bar as the Shell's Ctrl+Alt+Tab does, then along it to the button of that
        accessible name."""

        def focus():
            # Each button by its kind and its name, since some have no name.
            return self._evaluate("""(focus => focus && Main.panel.contains(focus)
                && [focus.constructor.name, focus.accessible_name])(global.stage.key_focus)""")

        self.press("ctrl+alt+Tab")
        here = wait_for(focus, "the keyboard in the top bar")
        while here[1] != name:
            self.press("Right")
            # One step at a time, since the keys reach the Shell apart from the questions.
            here = wait_for(lambda: (now := focus()) != here and now, f"the keyboard to move on towards {name}")

    def screenshot(self, path):
        """What the Shell shows on its screen, which its X server does not know."""
        self._bus.call_blocking("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                "org.gnome.Shell.Screenshot", "Screenshot", "bbs", [False, False, str(path)])
