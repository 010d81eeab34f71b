"""Each setting of the real application, changed with real clicks and keys, and what it then does."""

import re

import pytest

from harness import wait_for
from harness.accessibility import Box
from harness.application import POPOVER, SETTINGS
from harness.desktop import Panel
from harness.household import Household

AT_LOGIN = "Launch Larkmoor at login"


def test_launch_at_login_shows_what_the_system_has(household):
    entry, app = household.autostart_entry, household.launch_signed_in()
    app.open_settings()
    entry.parent.write_text("not a folder")
    app.click(AT_LOGIN)
    app.process.wait_for_log("login item registration was refused")
    app.find(AT_LOGIN, checked=False)
    wait_for(lambda: household.setting("launchAtLogin") is False, "the refusal to be stored")

    entry.parent.unlink()
    app.click(AT_LOGIN)
    app.find(AT_LOGIN, checked=True)
    app.close_settings()
    entry.write_text(entry.read_text() + "Hidden=true\n")
    app.open_settings()
    app.click(AT_LOGIN, checked=False)
    app.click(AT_LOGIN, checked=True)
    wait_for(lambda: not entry.exists(), "the entry to go")


def test_the_name_and_verbose_logging_reach_the_next_engine(household):
    app = household.launch_signed_in()
    app.open_settings()
    app.click("Device name", role="text")
    app.press("ctrl+a")
    app.type("  -Study  ")
    app.press("Return")
    app.find("Device name", text="-Study")

    app.click("Advanced")
    app.click("Verbose logging")
    app.find("Verbose logging", checked=True)
    assert " DEBUG " not in app.process.log
    app.click("Restart Audio Engine")
    household.spotify.connect.state(name="-Study")
    (engine,) = app.engines
    app.process.wait_for_log("helper: .* DEBUG ")

    app.click("Spotify")
    app.find("Ready · visible in Spotify as -Study")
    app.click("Reconnect")
    wait_for(lambda: app.engines not in ([], [engine]), "another engine")


def test_volume_keys(household):
    app = household.launch_signed_in()
    app.pick_output("Speakers")
    app.find("Larkmoor volume", description="25 percent")
    app.open_settings()
    app.click("Set Larkmoor's volume with the volume keys")
    app.click(re.compile("^Hold"))
    app.click("Control-Alt")
    app.find("Hold  Control-Alt")
    app.press("ctrl+alt+XF86AudioRaiseVolume")
    wait_for(lambda: (household.setting("preferredVolume") or 0) > 0.25, "a higher level")

    assert app.stop() == 0
    app = household.launch()
    app.open_settings("Advanced")
    app.find("volume keys, Ctrl+Alt · armed · no press seen")


def test_a_build_without_an_update_feed_says_that_it_does_not_check(household):
    app = household.launch_signed_in()
    app.open_settings()
    app.find("This build of Larkmoor does not check for updates.")
    assert not app.shown("Check for updates automatically") and not app.shown("Check for Updates…")
    app.click("About")
    app.find(re.compile("^Website"))
    assert not app.shown("Check for Updates…")
    assert "update check" not in app.process.log


def test_the_preferred_output_is_stored_and_cleared_even_when_absent(household):
    app = household.launch_signed_in()
    app.open_settings("Output")

    def choose(title, stored):
        app.click(re.compile(""), role="button menu")
        app.click(title, role="menu item")
        wait_for(lambda: household.remembered_output == stored, f"{stored} to be remembered")

    choose("Big Headphones", "Big Headphones")
    choose("None (was Big Headphones)", None)
    choose("Big Headphones", "Big Headphones")

    assert app.stop() == 0
    household.sound.remove_sink("headphones")
    app = household.launch()
    app.open_settings("Output")
    choose("None (was Big Headphones)", None)


def test_diagnostics_follow_the_system_and_are_copied(household):
    app = household.launch_signed_in()
    app.pick_output("Big Headphones")
    app.wait_for_output("Big Headphones")
    app.open_settings("Advanced")
    app.find("route, local · Big Headphones")
    household.sound.remove_sink("headphones")
    app.find(re.compile("^route, Big Headphones · unavailable"))

    app.click("Copy Diagnostics")
    rows, events = wait_for(household.display.clipboard, "the clipboard").split("\n\nrecent\n")
    assert [row[:12].rstrip() for row in rows.splitlines()] == [
        "version", "audio engine", "corvane", "stream", "route", "buffer", "pacing", "reliability", "volume keys"]
    assert "corvane       ready" in rows and "Big Headphones" in events


def test_signing_out_brings_the_onboarding_back(household):
    app = household.launch_signed_in()
    app.open_settings("Spotify")
    app.click("Sign Out")
    app.find("Not signed in")
    assert not list(household.credentials.glob("*"))
    app.open_popover()
    app.find("Welcome to Larkmoor")


def lose_an_output_again_and_again(household):
    """Leaves more recent events than the tallest tab lists."""
    for _ in range(6):
        household.app.pick_output("Big Headphones")
        household.app.wait_for_output("Big Headphones")
        household.sound.remove_sink("headphones")
        household.app.find(re.compile("^Big Headphones is no longer available"))
        household.sound.add_sink("headphones", "Big Headphones")
        # The retry that finds it again shrinks the popover, and would move a control away from under the pointer.
        household.app.wait_for_output("Big Headphones")


def test_every_tab_stays_on_a_small_screen(sandbox):
    household = Household(sandbox, screen="1024x768")
    try:
        app = household.launch_signed_in()
        lose_an_output_again_and_again(household)
        area = Box(0, Panel.HEIGHT, 1024, 768 - Panel.HEIGHT)
        shows = {"General": AT_LOGIN, "Output": "Preferred output", "Spotify": "Sign Out", "Advanced": "Copy Diagnostics",
                 "About": re.compile("^Version ")}

        def inside(tallest):
            window = app.window(SETTINGS)
            return window and area.y <= window.y and window.bottom <= area.bottom and (window.height > 650) >= tallest

        for tab, control in shows.items():
            app.open_settings(tab)
            app.find(control)
            wait_for(lambda: inside(tab == "Advanced"), f"the {tab} tab inside the screen")
    finally:
        status = household.app and household.app.stop()
    assert not household.violations, "\n".join(household.violations)
    assert not status, f"the application ended with {status}"



# The last control of each view, which a person reaches by scrolling to its end.
LAST = {"main": "More", "picker": re.compile("^Speakers, "),
        "General": "This build of Larkmoor does not check for updates.",
        "Output": re.compile("^Larkmoor routes its audio"), "Spotify": re.compile("^Signing out removes"),
        "Advanced": re.compile("^Raises the playback engine's log level"),
        "About": re.compile("^Larkmoor is an independent product")}


@pytest.mark.parametrize("scale", [1, 1.25, 1.5, 2], ids=lambda scale: f"{scale:.0%}")
@pytest.mark.parametrize("screen", ["1024x600", "800x600"])
def test_every_view_stays_within_a_small_screen_and_scrolls_to_its_last_control(sandbox, screen, scale):
    household = Household(sandbox, screen=screen)
    width, height = map(int, screen.split("x"))
    area = Box(0, Panel.HEIGHT, width, height - Panel.HEIGHT)
    try:
        app = household.launch_signed_in(env={"QT_SCALE_FACTOR": str(scale)})

        def within(outer, box):
            return outer.x <= box.x and box.right <= outer.right and outer.y <= box.y and box.bottom <= outer.bottom

        def bring_into_sight(title, name):
            """Scrolls with the wheel until the control is in sight: all of it, or its beginning and the window's width
            when it is wider than the window."""

            def in_sight():
                window, control = app.window(title), app.shown(name)
                box = control and app.on_screen(control.box)
                shown = box and (box.width if box.width <= window.width else window.right - box.x)
                if box and within(window, Box(box.x, box.y, shown, box.height)):
                    return True
                # The window may be narrower than its view, too.
                button = 5 if not box or box.bottom > window.bottom else 4 if box.y < window.y else \
                    6 if box.x < window.x else 7
                app.click_at(*window.point(), button=button)
                return False

            try:
                wait_for(in_sight, f"{name!r} in sight in {title}")
            except TimeoutError:
                control = app.shown(name)
                raise AssertionError(f"{name!r} at {control and app.on_screen(control.box)}, beyond {title} at "
                                     f"{app.window(title)}") from None

        def reaches_the_last_control(title, view):
            try:
                wait_for(lambda: within(area, app.frame(title)), f"{title} within the area")
            except TimeoutError:
                raise AssertionError(f"{title} at {app.frame(title)}, beyond {area}") from None
            bring_into_sight(title, LAST[view])

        lose_an_output_again_and_again(household)
        app.open_popover()
        app.click(re.compile("Choose an output|^Choose (Another )?Output"))
        app.find("Back")
        reaches_the_last_control(POPOVER, "picker")
        app.click("Back")
        reaches_the_last_control(POPOVER, "main")
        app.open_settings()
        app.wait_until_closed(POPOVER)
        for tab in "General", "Output", "Spotify", "Advanced", "About":
            bring_into_sight(SETTINGS, tab)
            app.click(tab)
            reaches_the_last_control(SETTINGS, tab)
    finally:
        status = household.app and household.app.stop()
    assert not household.violations, "\n".join(household.violations)
    assert not status, f"the application ended with {status}"
