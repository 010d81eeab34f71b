"""The real application, used as a person would: with the pointer and the keyboard, by what is on the screen."""

import pathlib
import re

from .accessibility import Box
from .sandbox import BUILD
from .waiting import wait_for

POPOVER, SETTINGS = "Larkmoor", "Larkmoor Settings"


class Application:
    """A running `Larkmoor`. Controls are found by their accessible name: a whole text, or a compiled pattern.
    A `wrapper` is a command put before the program, which must execute it in its own place, as `setpriv` does.
    It starts in the folder `cwd`, or in the tests' own."""

    def __init__(self, sandbox, accessibility, program=BUILD / "bin/Larkmoor", env=None, wrapper=(), cwd=None):
        self._sandbox, self._accessibility = sandbox, accessibility
        self._scale = float((env or {}).get("QT_SCALE_FACTOR", 1))
        self.process = sandbox.start(*wrapper, program, name=pathlib.Path(program).name, env=env, cwd=cwd)

    def stop(self):
        """Ends it as logging out would, and returns its exit status."""
        self.process.terminate()
        return self.process.wait(30)

    @property
    def engines(self):
        """The process ids of the engines it runs."""
        return [int(pid) for pid in self._sandbox.run("pgrep", "-P", self.process.pid, "-x", "corvane",
                                                      check=False).stdout.split()]

    @property
    def resident_megabytes(self):
        return int(re.search(r"VmRSS:\s+(\d+)", pathlib.Path(f"/proc/{self.process.pid}/status").read_text())[1]) / 1024

    # Reading

    def elements(self):
        assert self.process.poll() is None, f"the application has ended with {self.process.returncode}"
        return self._accessibility.elements(self.process.pid)

    def shown(self, name, **wanted):
        """The last element of that name on screen that has these attributes, or None. Menus come last."""
        matches = name.search if isinstance(name, re.Pattern) else name.__eq__
        return next((each for each in reversed(self.elements())
                     if matches(each.name) and all(getattr(each, key) == value for key, value in wanted.items())), None)

    def find(self, name, timeout=20.0, **wanted):
        """Waits until it is `shown`."""
        try:
            return wait_for(lambda: self.shown(name, **wanted), name, timeout)
        except TimeoutError:
            screen = "\n".join(map(str, self.elements()))
            raise TimeoutError(f"waited for {name!r} {wanted}; the screen has:\n{screen}") from None

    def on_screen(self, box):
        """Where the screen shows a box that the accessibility bus tells: Qt 6.4 gives it in its own points, which a
        scale factor makes larger on the screen."""
        return Box(*(round(each * self._scale) for each in (box.x, box.y, box.width, box.height)))

    def window(self, title):
        """The box of the window with that title, or None while it is not on screen."""
        return self._box(self._window_id(title))

    def frame(self, title):
        """The box of the window with that title together with the frame that the window manager puts around it."""
        box = self.window(title)
        shown = self._sandbox.run("xprop", "-id", self._window_id(title), "_NET_FRAME_EXTENTS").stdout
        left, right, top, bottom = map(int, re.findall(r"\d+", shown.partition("=")[2])) if "=" in shown else (0,) * 4
        return Box(box.x - left, box.y - top, box.width + left + right, box.height + top + bottom)

    def window_states(self, title):
        """The names in the window's _NET_WM_STATE, as the window manager keeps them."""
        shown = self._sandbox.run("xprop", "-id", self._window_id(title), "_NET_WM_STATE").stdout
        return set(re.findall(r"_NET_WM_STATE_\w+", shown))

    def has_focus(self, title):
        return self._xdotool("getwindowfocus", check=False).strip() == self._window_id(title)

    def drawn(self, title, box):
        """The grey level of each pixel of a rectangle of the window, in its own coordinates, as the X server holds
        it wherever the window is shown."""
        return self._sandbox.run("import", "-silent", "-window", self._window_id(title), "-crop",
                                 f"{box.width}x{box.height}+{box.x}+{box.y}", "-depth", "8", "gray:-",
                                 text=False).stdout

    def embedded_icon(self):
        """The id and box of the icon's own window in an XEmbed tray, once it has one."""

        def embedded():
            ids = self._xdotool("search", "--pid", self.process.pid, check=False).split()
            return next(((each, box) for each in ids if "_XEMBED_INFO(" in self._sandbox.run(
                "xprop", "-id", each, "_XEMBED_INFO", check=False).stdout and (box := self._box(each))), None)

        return wait_for(embedded, "the icon's window")

    def tray_icon(self):
        """The box of the icon, once a panel shows it."""
        return wait_for(self._docked_icon, "the tray icon")

    # Acting

    def click(self, name, across=0.5, **wanted):
        self.point_at(name, across, **wanted)
        self._xdotool("click", 1)

    def point_at(self, name, across=0.5, **wanted):
        """Moves the pointer onto an enabled control, following it while its window still moves."""

        def arrived():
            box = self.on_screen(self.find(name, enabled=True, **wanted).box)
            self._xdotool("mousemove", *box.point(across))
            return self.on_screen(self.find(name, enabled=True, **wanted).box) == box and box

        return wait_for(arrived, f"{name} to hold still")

    def drag(self, name, start, *stops):
        """Drags along a slider; the places are fractions of its width."""
        box = self.point_at(name, start)
        self._xdotool("mousedown", 1)
        for stop in stops:
            self._xdotool("mousemove", *box.point(stop))
        self._xdotool("mouseup", 1)

    def click_at(self, x, y, button=1):
        self._xdotool("mousemove", x, y, "click", button)

    def type(self, text):
        self._xdotool("type", "--", text)

    def press(self, *keys):
        """Keys by their X11 names, such as "Return" or "ctrl+q"."""
        self._xdotool("key", *keys)

    def open_popover(self):
        """Does nothing if it is open. Returns its box."""
        if not self.window(POPOVER):
            self.click_at(*self.tray_icon().point())
        return self.wait_for_focus(POPOVER)

    def open_tray_menu(self):
        """Returns its box. No other window may be open."""
        self.click_at(*self.tray_icon().point(), button=3)
        return wait_for(lambda: self._windows("--class", "Larkmoor"), "the tray's menu")[0][1]

    def close_popover(self):
        self.press("Escape")
        self.wait_until_closed(POPOVER)

    def open_settings(self, tab="General"):
        if not self.window(SETTINGS):
            self.open_popover()
            self.click("More")
            self.click("Settings…")
            self.wait_for_focus(SETTINGS)
        self.click(tab)

    def close_settings(self):
        self.wait_for_focus(SETTINGS)
        self.press("alt+F4")
        self.wait_until_closed(SETTINGS)

    def pick_output(self, name):
        self.open_popover()
        self.click(re.compile("Choose an output|^Choose (Another )?Output"))
        self.click(re.compile(f"^{re.escape(name)}, "))

    def wait_for_output(self, name):
        """Until the open popover shows that output as working."""
        self.find(f"Output: {name}. Choose an output.")

    def wait_for_focus(self, title):
        return wait_for(lambda: self.has_focus(title) and self.window(title), f"{title} to have the keyboard")

    def wait_until_closed(self, title):
        wait_for(lambda: not self.window(title), f"{title} to close")

    def _window_id(self, title):
        return next((window_id for window_id, _ in self._windows("--name", f"^{title}$")), None)

    def _windows(self, *criteria):
        """(id, box) of each on screen, leaving out the tray icon."""
        ids = self._xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid, *criteria, check=False)
        return [(each, box) for each in ids.split() if (box := self._box(each)) and box.width > 100]

    def _docked_icon(self):
        for panel in self._xdotool("search", "--onlyvisible", "--class", "trayer", check=False).split():
            tree = self._sandbox.run("xwininfo", "-tree", "-id", panel, check=False).stdout
            if (icon := re.search(r'(0x\w+) .*"Larkmoor"', tree)) and (box := self._box(icon[1])) and box.width > 8:
                return box
        return None

    def _box(self, window_id):
        info = self._sandbox.run("xwininfo", "-id", window_id, check=False).stdout if window_id else ""
        if "IsViewable" not in info:
            return None
        return Box(*(int(re.search(rf"{key}: +(-?\d+)", info)[1])
                     for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")))

    def _xdotool(self, *args, check=True):
        return self._sandbox.run("xdotool", *args, check=check).stdout
