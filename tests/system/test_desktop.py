"""The real application on the desktop: its icon and windows, the theme, starting, quitting and being installed."""

import os
import pathlib
import re
import signal
import statistics

import pytest

from harness import BUILD, wait_for
from harness.accessibility import Box
from harness.application import POPOVER, SETTINGS
from harness.desktop import LxqtPanel, Panel, SettingsPortal, StatusNotifierHost, XfcePanel, registered_items
from harness.household import IDENTIFIER, without_leak_checks

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 800


def contrast(first, second):
    """The contrast ratio of two grey levels: that of their relative luminances, each plus 0.05."""
    luminance = [(level / 255) / 12.92 if level <= 10 else ((level / 255 + 0.055) / 1.055) ** 2.4
                 for level in (first, second)]
    return (max(luminance) + 0.05) / (min(luminance) + 0.05)


def tray_end(display, panel):
    """The grey levels of the right end of the panel within its border, by their place on the screen, and the panel's
    own."""
    x, y, width, height = panel.box.right - 120, panel.box.y + 1, 120, panel.box.height - 2
    pixels = display.pixels(x, y, width, height)
    return ({(x + index % width, y + index // width): level for index, level in enumerate(pixels)},
            statistics.mode(pixels))


def icon_contrast(display, panel):
    """The strongest contrast with the panel's colour among the pixels of the panel's tray end."""
    pixels, background = tray_end(display, panel)
    return max(contrast(each, background) for each in pixels.values())


def click_the_icon(app, display, panel):
    """On a panel that draws the icon itself, where its picture stands out most."""
    wait_for(lambda: icon_contrast(display, panel) >= 3, "an icon that stands out from the panel")
    pixels, background = tray_end(display, panel)
    app.click_at(*max(pixels, key=lambda place: contrast(pixels[place], background)))


def assert_ends_with_its_engine(app, end):
    (engine,) = app.engines
    end()
    assert app.process.wait(30) == 0
    assert not pathlib.Path(f"/proc/{engine}").exists()


@pytest.mark.parametrize("edge, colour, ink", [("top", "0x202124", max), ("bottom", "0xe8e8e8", min)])
def test_the_mark_suits_the_panel_and_the_popover_stays_beside_it(household, edge, colour, ink):
    household.panel.stop()
    Panel(household.sandbox, edge, colour)
    app = household.launch_signed_in()

    def stands_out():
        icon = app.tray_icon()
        pixels = household.display.pixels(icon.x, icon.y, icon.width, icon.height)
        return abs(ink(pixels) - pixels[0]) > 180

    def is_beside_the_panel():
        box = app.window(POPOVER)
        gap = box.y - Panel.HEIGHT if edge == "top" else SCREEN_HEIGHT - Panel.HEIGHT - box.bottom
        return 0 < gap < 10 and SCREEN_WIDTH - 10 < box.right < SCREEN_WIDTH

    wait_for(stands_out, "ink that stands out")
    height = app.open_popover().height
    wait_for(is_beside_the_panel, "the popover's place")
    app.click("Output: none selected. Choose an output.")
    wait_for(lambda: app.window(POPOVER).height != height and is_beside_the_panel(), "the picker's place")


@pytest.mark.parametrize("start_panel, dark", [
    (lambda household: XfcePanel(household.sandbox, household.session_bus, dark=True), True),
    (lambda household: XfcePanel(household.sandbox, household.session_bus, dark=False), False),
    (lambda household: LxqtPanel(household.sandbox, household.session_bus, "dark", ["statusnotifier"]), True),
    (lambda household: LxqtPanel(household.sandbox, household.session_bus, "Clearlooks", ["statusnotifier"]), False),
], ids=["Xfce dark", "Xfce light", "LXQt dark", "LXQt light"])
def test_the_status_notifier_icon_reads_on_a_real_panel(household, start_panel, dark):
    household.panel.stop()
    panel = start_panel(household)
    app = household.launch_signed_in()
    wait_for(lambda: icon_contrast(household.display, panel) >= 3, "an icon that stands out from the panel")

    # A click shows where it is, and the panel there: the ink suits it, and the picture needs no rim.
    click_the_icon(app, household.display, panel)
    app.wait_for_focus(POPOVER)
    app.close_popover()
    household.sandbox.run("xdotool", "mousemove", 100, 500)  # off the button, which lights up under the pointer

    def has_only_ink():
        pixels, background = tray_end(household.display, panel)
        ink, rim = (max, min) if dark else (min, max)
        return contrast(ink(pixels.values()), background) >= 3 and contrast(rim(pixels.values()), background) < 1.2

    wait_for(has_only_ink, "ink alone")


def test_an_icon_that_the_tray_copies_follows_the_desktops_theme(household):
    household.panel.stop()
    LxqtPanel(household.sandbox, household.session_bus, trays=("tray",), edge="bottom")
    app = household.launch_signed_in()
    # What the icon's window holds is what the tray copies, on its light panel. Where the window is, the screen shows
    # the dark desktop.
    icon, box = app.embedded_icon()

    def picture():
        shown = household.sandbox.run("import", "-silent", "-window", icon, "-depth", "8", "gray:-", text=False).stdout
        return max(shown) > 128 and shown

    shown = wait_for(picture, "a picture with light pixels")
    assert shown[box.height // 2 * box.width + box.width // 2] < 128, "light ink where the wave crosses the middle"


def test_the_popover_closes_on_escape_on_a_second_click_and_on_losing_focus(household):
    app = household.launch_signed_in()
    app.open_popover()
    app.close_popover()

    app.open_popover()
    app.click_at(*app.tray_icon().point())
    app.wait_until_closed(POPOVER)

    app.click_at(*app.open_tray_menu().point())
    app.wait_for_focus(POPOVER)
    app.press("ctrl+comma")
    settings = app.wait_for_focus(SETTINGS)
    app.wait_until_closed(POPOVER)
    app.open_popover()
    app.click_at(settings.x + 5, settings.bottom - 5)
    app.wait_until_closed(POPOVER)


@pytest.mark.parametrize("desktop", ["openbox", "Xfce"])
def test_the_open_popover_is_no_task(household, desktop):
    if desktop == "Xfce":
        household.panel.stop()
        panel = XfcePanel(household.sandbox, household.session_bus)
    app = household.launch_signed_in()
    # The window is made anew each time it opens.
    for _ in range(2):
        if desktop == "Xfce":
            click_the_icon(app, household.display, panel)
        else:
            app.click_at(*app.tray_icon().point())
        app.wait_for_focus(POPOVER)
        assert {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"} <= app.window_states(POPOVER)
        app.close_popover()


def test_without_a_tray_it_is_a_window_and_closing_that_quits(household):
    household.panel.stop()
    app = household.launch_signed_in()
    app.wait_for_focus(POPOVER)
    app.press("Escape", "ctrl+comma")
    app.close_settings()
    app.find("Ready to receive")

    panel = Panel(household.sandbox)
    app.wait_until_closed(POPOVER)
    app.open_popover()
    app.close_popover()
    panel.stop()
    app.wait_for_focus(POPOVER)
    assert_ends_with_its_engine(app, lambda: app.press("alt+F4"))


def test_the_keys_that_the_tests_type_tell_no_client_of_a_new_keymap(sandbox, display):
    """A window manager that hears of one lets go of its key bindings for a moment, and an alt+F4 pressed then goes to
    the window."""
    # Without XKB, Xlib passes each notice on as it comes.
    xev = sandbox.start("xev", "-root", "-event", "property", env={"XKB_DISABLE": "1"})
    wait_for(lambda: sandbox.run("xprop", "-root", "-f", "LISTENING", "8s", "-set", "LISTENING", "yes")
             and "PropertyNotify" in xev.log, "xev to listen")
    sandbox.run("xdotool", "key", "alt")
    # The keymap changes for one unused key, of which the server then tells last.
    sandbox.run("xmodmap", "-e", "keycode 255 = F35")
    wait_for(lambda: "first_keycode 255" in xev.log, "the notice of the change")
    assert re.findall(r"request (\w+), first_keycode (\d+)", xev.log) == [("MappingKeyboard", "255")]


def test_a_status_notifier_item_is_plain_text_and_opens_where_it_was_clicked(household):
    household.panel.stop()
    host = StatusNotifierHost(household.sandbox, household.session_bus)
    portal = SettingsPortal(household.sandbox, household.session_bus, "light")
    household.sound.add_sink("loud", "<b>Loud</b>")
    app = household.launch_signed_in()

    def tooltip():
        return host.item()["ToolTip"][2]

    def ink():
        """Alpha and red where the wave crosses the middle, within the rim that it has on a panel it cannot see."""
        width, height, argb = host.item()["IconPixmap"][-1]
        middle = (height // 2 * width + width // 2) * 4
        return argb[middle], argb[middle + 1]

    assert tooltip() == "Larkmoor — stopped, output No output selected"
    wait_for(lambda: ink() == (255, 0), "black ink")
    portal.set_scheme("dark")
    wait_for(lambda: ink() == (255, 255), "white ink")

    # The pointer is elsewhere, as it is when the panel is not a window of this display. A panel that opens the menu in
    # place of passing a click on says nothing of the place: before any click it opens at the end of the panel where
    # the items sit, and then where the item was last clicked.
    app.click_at(500, 400)
    host.click_menu("Open Larkmoor")
    box = app.wait_for_focus(POPOVER)
    assert SCREEN_WIDTH - 10 < box.right <= SCREEN_WIDTH and 0 < box.y < 40
    app.close_popover()
    host.activate(900, 10)
    box = app.wait_for_focus(POPOVER)
    assert abs(box.point()[0] - 900) <= 1 and 10 < box.y < 40
    app.close_popover()
    app.click_at(500, 400)
    host.click_menu("Open Larkmoor")
    assert app.wait_for_focus(POPOVER) == box
    app.pick_output("<b>Loud</b>")
    wait_for(lambda: tooltip().replace("\u2060", "").endswith("output <b>Loud</b>"), "the output in the tooltip")
    assert "<b" not in tooltip()
    assert not host.violations


@pytest.mark.parametrize("x, y", [(640, 8), (1276, 796)], ids=["top", "bottom right corner"])
def test_in_a_wayland_session_the_popover_opens_at_the_place_clicked(wayland_household, x, y):
    app, panel, screen = wayland_household.launch_signed_in(), wayland_household.panel, wayland_household.display
    panel.activate(x, y)
    # An X11 window, although Qt could draw on the compositor itself. Its box is the place that it asked for.
    wait_for(lambda: app.window(POPOVER), "the popover")
    box = app.find(POPOVER, role="frame").box
    assert 0 <= box.x and box.right <= SCREEN_WIDTH and 0 <= box.y and box.bottom <= SCREEN_HEIGHT
    assert (10 < box.y - y < 40) if y < SCREEN_HEIGHT / 2 else (10 < y - box.bottom < 40)
    assert abs(box.point()[0] - x) <= 1 if x + box.width < SCREEN_WIDTH else SCREEN_WIDTH - 10 < box.right

    # Only the compositor knows where it shows the window and whether it shows what was drawn: its window manager may
    # frame it, and put the frame where the window asked to be.
    inside = Box(12, 12, box.width - 24, box.height - 24)  # within the round corners

    def shown_as_drawn():
        drawn = app.drawn(POPOVER, inside)
        return max(drawn) - min(drawn) > 100 and drawn == screen.pixels(box.x + inside.x, box.y + inside.y,
                                                                          inside.width, inside.height)

    wait_for(shown_as_drawn, "the popover's content where it asked to be, on the compositor's screen")
    panel.activate(x, y)
    app.wait_until_closed(POPOVER)


@pytest.mark.parametrize("replaces", [False, True], ids=["after the old one ended", "taking over in one step"])
def test_a_panel_that_starts_again_is_given_the_item_again(wayland_household, replaces):
    household = wayland_household
    app = household.launch_signed_in()
    old = household.panel
    old.item()
    if not replaces:
        old.process.stop()
        wait_for(lambda: app.window(POPOVER), "the popover as a window")
    household.panel = StatusNotifierHost(household.sandbox, household.session_bus, replaces)
    assert old.process.wait(20) is not None
    household.panel.item()
    app.wait_until_closed(POPOVER)
    household.panel.activate(640, 8)
    wait_for(lambda: app.window(POPOVER), "the popover")


def open_from_gnome_shells_panel(shell):
    """A click on the item opens the panel's menu for it, whose entry opens the popover."""
    shell.click_at(*shell.indicator().point())
    shell.click_at(*shell.menu_entry("Open Larkmoor").point())


def test_under_gnome_shell_the_open_popover_is_in_no_switcher_or_overview(gnome_household):
    shell = gnome_household.display
    app = gnome_household.launch_signed_in()
    open_from_gnome_shells_panel(shell)
    app.wait_for_focus(POPOVER)
    app.press("ctrl+comma")
    app.wait_for_focus(SETTINGS)

    open_from_gnome_shells_panel(shell)
    app.wait_for_focus(POPOVER)
    assert {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"} <= app.window_states(POPOVER)
    assert shell.switcher() == [SETTINGS]
    app.close_popover()

    # Opened over the overview, it would join the windows there at once.
    shell.show_overview()
    open_from_gnome_shells_panel(shell)
    wait_for(lambda: POPOVER in shell.shown_windows(), "the popover on the Shell's screen")
    assert shell.overview() == [SETTINGS]


def test_under_gnome_shell_a_double_click_on_the_icon_opens_the_popover(gnome_household):
    # One click opens the panel's menu. Whatever the item exports, the extension passes a single click on only to an
    # item that has never answered a call to activate it.
    shell = gnome_household.display
    app = gnome_household.launch_signed_in()
    for _ in range(2):
        shell.click_at(*shell.indicator().point(), times=2)
        app.wait_for_focus(POPOVER)
        app.close_popover()


def test_under_gnome_shell_the_keyboard_opens_the_popover_through_the_panels_menu(gnome_household):
    # A key on the item opens the panel's menu, whose entry is the keyboard's one way to the popover.
    shell = gnome_household.display
    app = gnome_household.launch_signed_in()
    shell.indicator()
    shell.focus_in_panel("Larkmoor")
    shell.press("Return")
    wait_for(lambda: shell.menu() == ["Open Larkmoor"], "the panel's menu")
    shell.press("Down")
    shell.press("Return")
    app.wait_for_focus(POPOVER)


def test_under_gnome_shell_the_panels_menu_leaves_the_popover_open(gnome_household):
    shell = gnome_household.display
    app = gnome_household.launch_signed_in()
    open_from_gnome_shells_panel(shell)
    box = app.wait_for_focus(POPOVER)
    open_from_gnome_shells_panel(shell)
    wait_for(lambda: not shell.menu(), "the panel's menu to close")
    assert app.wait_for_focus(POPOVER) == box


def test_the_windows_follow_the_desktops_theme(household):
    portal = SettingsPortal(household.sandbox, household.session_bus, "dark")
    app = household.launch_signed_in()
    app.open_settings()
    app.open_popover()

    def darkness():
        boxes = app.window(POPOVER), app.window(SETTINGS)
        return {household.display.pixels(box.x + 4, box.bottom - 20)[0] < 128 for box in boxes}

    wait_for(lambda: darkness() == {True}, "dark windows")
    for scheme in ("light", "dark", "default"):
        portal.set_scheme(scheme)
        wait_for(lambda: darkness() == {scheme == "dark"}, f"{scheme} windows")


@pytest.mark.parametrize("way", ["menu", signal.SIGTERM, signal.SIGINT])
def test_quitting_leaves_no_process(household, way):
    app = household.launch_signed_in()
    app.open_popover()
    app.click("More")
    assert_ends_with_its_engine(app, lambda: app.click("Quit Larkmoor") if way == "menu" else
                                app.process.send_signal(way))


# Holds Qt's D-Bus thread just before it tells an object whose signals it has let go of, and the main thread as it
# frees a menu: where the two meet at quit, an object freed meanwhile is used. Freed memory is overwritten, so that
# such a use crashes.
SLOWED_AT_QUIT = """set pagination off
set confirm off
set non-stop on
handle SIGTERM nostop noprint pass
python
import re
import time

class Slowed(gdb.Breakpoint):
    def __init__(self, location, thread):
        super().__init__(location, internal=True)
        self.thread_name = thread

    def stop(self):
        if gdb.selected_thread().name == self.thread_name:
            time.sleep(0.02)
        return False

def telling_the_sender():
    code = gdb.execute("disassemble '_ZN7QObject10disconnectEPKS_PKcS1_S3_'", to_string=True).splitlines()
    # The sender's disconnectNotify() is the twelfth entry of its table of virtual functions.
    (call,) = [index for index, line in enumerate(code)
               if re.search(r"mov +0x58\\(%rax\\),%rax", line) and "call   *%rax" in "".join(code[index:index + 3])]
    return re.search(r"0x[0-9a-f]+", code[call - 1])[0]

class Quitting(gdb.Breakpoint):
    def stop(self):
        Slowed("*" + telling_the_sender(), "QDBusConnection")
        Slowed("QMenu::~QMenu", "Larkmoor")
        return False

Quitting("QCoreApplication::exit")
end
run
"""


@pytest.mark.parametrize("start_panel", [
    lambda household: StatusNotifierHost(household.sandbox, household.session_bus),
    lambda household: LxqtPanel(household.sandbox, household.session_bus, trays=["statusnotifier"]),
    lambda household: XfcePanel(household.sandbox, household.session_bus),
], ids=["stand-in", "LXQt", "Xfce"])
def test_quitting_beside_a_status_notifier_panel_ends_well_every_time(household, start_panel):
    household.panel.stop()
    start_panel(household)
    household.skip_first_run()
    script = household.sandbox.root / "slowed-at-quit.gdb"
    script.write_text(SLOWED_AT_QUIT)
    slowed = ("gdb", "-nx", "-q", "-batch", "-return-child-result", "-x", script, "--args")
    bus = household.session_bus.connect()
    # Slowed, one quit in four or so crashed.
    for wrapper in [()] * 4 + [slowed] * 25:
        env = {"MALLOC_PERTURB_": "204", **without_leak_checks(household.sandbox.env)}
        app = household.launch(wrapper=wrapper, env=env)
        wait_for(lambda: len(registered_items(bus)) == 1, "the item on the panel")
        (program,) = ([int(pid) for pid in household.sandbox.run("pgrep", "-P", app.process.pid).stdout.split()]
                      if wrapper else [app.process.pid])
        os.kill(program, signal.SIGTERM)
        assert app.process.wait(60) == 0, app.process.log[-2000:]
        wait_for(lambda: not registered_items(bus), "the item gone from the panel")
    household.app = None


def test_a_second_instance_leaves_the_first_alone(household):
    app = household.launch_signed_in()
    engines = app.engines
    second = household.sandbox.run(BUILD / "bin/Larkmoor", check=False)
    assert (second.returncode, second.stderr) == (1, "Larkmoor is already running.\n")
    app.pick_output("Speakers")
    app.wait_for_output("Speakers")
    assert app.engines == engines


@pytest.mark.parametrize("env, reason", [({}, "there is no display"), ({"DISPLAY": ":77"}, '":77" cannot be opened')])
def test_without_a_display_it_says_so(sandbox, env, reason):
    result = sandbox.run(BUILD / "bin/Larkmoor", env=env, check=False)
    assert result.returncode == 1 and reason in result.stderr and result.stderr.count("\n") == 1


def test_the_installed_copy_runs_from_its_entry_and_at_login(household):
    sandbox, connect = household.sandbox, household.spotify.connect
    prefix = sandbox.folder("my programs")
    sandbox.run("cmake", "--install", BUILD, "--prefix", prefix)
    icon = prefix / f"share/icons/hicolor/256x256/apps/{IDENTIFIER}.png"
    assert sandbox.run("identify", "-format", "%wx%h", icon).stdout == "256x256"
    program = prefix / "bin/Larkmoor"
    assert f'\nExec="{program}"\n' in (prefix / f"share/applications/{IDENTIFIER}.desktop").read_text()

    # It can be moved, and to a folder whose name an Exec line has to escape.
    moved = prefix.rename(prefix.with_name('a "b" $c \\d'))
    app = household.launch_signed_in(program=moved / "bin/Larkmoor")
    assert [pathlib.Path(f"/proc/{pid}/exe").resolve() for pid in app.engines] == [moved / "bin/corvane"]
    app.open_settings()
    app.click("Launch Larkmoor at login")
    wait_for(household.autostart_entry.exists, "the autostart entry")
    assert app.stop() == 0

    connect.states.clear()
    sandbox.start("gio", "launch", household.autostart_entry)
    connect.state(name="Larkmoor")


def test_an_item_that_the_panel_lets_go_of_while_the_application_runs_registers_again(household):
    # GNOME's extension now and then loses its own reading of an item that answers quickly at the start, and drops
    # it: the icon was gone until the next start.
    household.panel.stop()
    host = StatusNotifierHost(household.sandbox, household.session_bus, drops_first=True)
    app = household.launch_signed_in()
    host.process.wait_for_log("(?m)^dropped ")
    bus = household.session_bus.connect()
    wait_for(lambda: len(registered_items(bus)) == 1, "the item on the panel again")
    host.activate(640, 10)
    app.wait_for_focus(POPOVER)
    assert not host.violations


@pytest.mark.parametrize("on_status_notifier_panel", [False, True], ids=["system tray", "status notifier"])
def test_the_first_window_shown_beside_a_panel_is_the_popover(household, on_status_notifier_panel):
    # The window that stands in for a missing panel flashed at each start, and now and then the focus that it gave
    # back as it went reached the popover opened just after, which closed.
    if on_status_notifier_panel:
        household.panel.stop()
        host = StatusNotifierHost(household.sandbox, household.session_bus)
    managed = household.sandbox.start("stdbuf", "-oL", "xprop", "-root", "-spy", "_NET_CLIENT_LIST", name="windows")
    managed.wait_for_log("_NET_CLIENT_LIST")
    before = set(re.findall(r"0x[0-9a-f]+", managed.log))
    app = household.launch_signed_in()
    if on_status_notifier_panel:
        host.activate(640, 10)
        app.wait_for_focus(POPOVER)
    else:
        app.open_popover()
    focused = int(household.sandbox.run("xdotool", "getwindowfocus").stdout)
    wait_for(lambda: f"{focused:#x}" in managed.log, "the popover among the managed windows")
    assert {int(each, 16) for each in re.findall(r"0x[0-9a-f]+", managed.log)} - {int(each, 16) for each in before} \
        == {focused}, managed.log


@pytest.mark.parametrize("scales", [(1, 2), (2, 1)], ids=["the second at 200 %", "the first at 200 %"])
def test_on_screens_of_different_scale_the_popover_opens_beside_the_click(household, scales):
    # Two screens side by side, as the desktop gives them: a panel tells a click in the screen's own pixels.
    screens = Box(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), Box(SCREEN_WIDTH, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
    household.panel.stop()
    household.display.split(*screens)
    host = StatusNotifierHost(household.sandbox, household.session_bus)
    app = household.launch_signed_in(env={"QT_SCREEN_SCALE_FACTORS": ";".join(map(str, scales))})
    for screen, scale in zip(screens, scales):
        # In the middle it is centred below the click; at the end it keeps to the screen.
        for x in screen.point()[0], screen.right - 4:
            host.activate(x, 10)
            box = app.wait_for_focus(POPOVER)
            assert screen.x <= box.x and box.right <= screen.right and box.bottom <= screen.bottom, (x, scale, box)
            assert 10 < box.y - 10 < 40 * scale, (x, scale, box)
            assert abs(box.point()[0] - x) <= scale if x < screen.right - 100 else screen.right - box.right < 10 * scale, \
                (x, scale, box)
            app.close_popover()


@pytest.mark.parametrize("scale", [1.5, 2], ids=["150 %", "200 %"])
def test_at_a_scale_the_accessibility_bus_tells_places_in_qts_own_points(household, scale):
    # Qt 6.4's bridge passes on each box unscaled, which the README tells among what Larkmoor doesn't do. The tests
    # turn such boxes into the screen's pixels; this holds that to what the screen shows.
    app = household.launch_signed_in(env={"QT_SCALE_FACTOR": str(scale)})
    window = app.open_popover()
    told = app.find(POPOVER, role="frame").box
    shown = app.on_screen(told)
    assert all(abs(a - b) <= 1 for a, b in zip((shown.x, shown.y, shown.right, shown.bottom),
                                               (window.x, window.y, window.right, window.bottom))), (told, window)
    control = app.on_screen(app.find("More").box)
    assert window.x <= control.x and control.right <= window.right and window.y <= control.y <= window.bottom
