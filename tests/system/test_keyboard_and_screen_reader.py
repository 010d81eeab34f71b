"""The real application as people use it who do not see the screen the way its authors do: with the keyboard alone,
through the accessibility bus that screen readers read, and with texts in other scripts."""

import re

import pytest

from harness import wait_for
from harness.application import POPOVER, SETTINGS
from test_application import play

NO_OUTPUT = "Output: none selected. Choose an output."


def tab_to(app, name, **wanted):
    """Presses Tab until that control has the focus, and returns it."""
    for _ in range(30):
        if focused := app.shown(name, focused=True, **wanted):
            return focused
        app.press("Tab")
    raise AssertionError(f"Tab never reaches {name!r}; the screen has:\n" + "\n".join(map(str, app.elements())))


def last_focus(household):
    events = household.accessibility.focus_events()
    return events and events[-1]


def test_a_choice_in_the_picker_leaves_the_focus_on_the_button_that_opened_it(household):
    household.accessibility.listen_for_focus()
    app = household.launch_signed_in()
    app.open_popover()
    tab_to(app, NO_OUTPUT)
    app.press("space")
    app.find("Back", focused=True)
    tab_to(app, re.compile("^Big Headphones, "))
    app.press("space")

    chosen = "Output: Big Headphones. Choose an output."
    app.wait_for_output("Big Headphones")
    wait_for(lambda: last_focus(household) == (chosen, "push button"), "a focus event for the output button")
    app.find(chosen, focused=True)
    app.press("Tab")
    app.find("Larkmoor volume", focused=True)


def test_signing_out_by_keyboard_hands_the_focus_to_signing_in(household):
    household.accessibility.listen_for_focus()
    app = household.launch_signed_in()
    app.open_settings("Spotify")
    tab_to(app, "Sign Out")
    app.press("space")
    app.find("Not signed in")
    wait_for(lambda: last_focus(household) == ("Connect Spotify", "push button"), "a focus event for Connect Spotify")
    app.find("Connect Spotify", focused=True)


def test_the_volume_slider_takes_the_keys_of_a_slider(household):
    app = household.launch_signed_in()
    app.pick_output("Speakers")
    app.find("Larkmoor volume", description="25 percent")
    tab_to(app, "Larkmoor volume")
    for key, level in [("End", 100), ("Down", 95), ("Page_Down", 85), ("Home", 0), ("Up", 5), ("Page_Up", 15),
                       ("Right", 20), ("Left", 15)]:
        app.press(key)
        app.find("Larkmoor volume", description=f"{level} percent")
    wait_for(lambda: household.setting("preferredVolume") == pytest.approx(0.15), "the level to be stored")


def inside(box, window):
    return window.x <= box.x and box.right <= window.right and window.y <= box.y and box.bottom <= window.bottom


def test_every_control_shown_has_a_name_and_its_role(household):
    app = household.launch_signed_in()

    def assert_named_and_inside(title):
        # One reading of the bus: a label may change its words between two.
        window, elements = app.window(title), [each for each in app.elements() if each.role != "frame"]
        shown = [each for each in elements if inside(each.box, window)]
        assert [each for each in elements if each not in shown] == []
        assert [each for each in shown if not each.name and each.role not in ("filler", "panel", "page tab list")] == []

    app.open_popover()
    app.find(NO_OUTPUT)
    assert_named_and_inside(POPOVER)
    app.click("More")
    menu = app.find("More", role="popup menu")
    assert [each.name for each in app.elements() if each.role == "menu item" and inside(each.box, menu.box)] == [
        "Settings…", "Quit Larkmoor"]
    app.press("Escape")
    app.click(NO_OUTPUT)
    app.find("Back")
    assert_named_and_inside(POPOVER)
    app.click("Back")
    app.close_popover()

    app.open_settings("Spotify")
    tabs = [each for each in app.elements() if each.role == "page tab"]
    assert [(each.name, each.selected) for each in tabs] == [
        ("General", False), ("Output", False), ("Spotify", True), ("Advanced", False), ("About", False)]
    assert not app.shown("Spotify", role="push button")
    (strip,) = (each for each in app.elements() if each.role == "page tab list")
    assert all(inside(each.box, strip.box) for each in tabs)
    for tab in ("General", "Output", "Spotify", "Advanced", "About"):
        app.click(tab, role="page tab")
        app.find(tab, role="page tab", selected=True)
        assert_named_and_inside(SETTINGS)


def ink_heights(pixels, width, height, at_left):
    """How tall the ink is within the first few pixels of either end of a line of dark text on a light ground."""
    columns = [[row for row in range(height) if pixels[row * width + column] < 150] for column in range(width)]
    inked = [column for column, rows in enumerate(columns) if rows]
    start = inked[0] if at_left else inked[-1] - 5
    end = [rows for rows in columns[start:start + 6] if rows]
    return max(max(rows) for rows in end) - min(min(rows) for rows in end) + 1


@pytest.mark.parametrize("title, cut_end", [
    ("أغنية طويلة جدا عن الطيور والبحر والليل والنجوم", "left"),
    ("שיר ארוך מאוד על ציפורים ועל הים ועל הלילה", "left"),
    ("A very long song about birds and the sea and the night", "right"),
], ids=["Arabic", "Hebrew", "English"])
def test_a_cut_title_is_marked_where_its_reading_ends(household, title, cut_end):
    app, _ = play(household, title)
    track = app.find(f"{title}, The Larks, A Guest").box
    pixels = household.display.pixels(track.x, track.y, track.width, 16)
    # The three dots of the mark are a short stroke along the baseline; letters are taller.
    heights = {end: ink_heights(pixels, track.width, 16, end == "left") for end in ("left", "right")}
    assert heights[cut_end] <= 3 < 6 <= heights["right" if cut_end == "left" else "left"], heights


def name_ink(household, row):
    """How many pixel rows the ink of an output's name and subtitle covers in its row of the picker."""
    box = row.box
    pixels = household.display.pixels(box.x + 38, box.y, 60, box.height)
    rows = [line for line in range(box.height) if min(pixels[line * 60:(line + 1) * 60]) < 200]
    return rows[-1] - rows[0] + 1


def test_stacked_marks_above_and_below_are_drawn_whole(household):
    household.sound.remove_sink("headphones")  # so that every row fits in the list unscrolled
    for sink, name in [("plain", "Zebra"), ("above", "Ze\u0301\u0301\u0301bra"), ("below", "Ze\u0323\u0323\u0323bra")]:
        household.sound.add_sink(sink, name)
    app = household.launch_signed_in()
    app.open_popover()
    app.click(NO_OUTPUT)
    household.sandbox.run("xdotool", "mousemove", 0, 0)
    rows = {name: app.find(re.compile(f"^{name}, ")) for name in ("Zebra", "Ze\u0301\u0301\u0301bra",
                                                                 "Ze\u0323\u0323\u0323bra")}
    plain, above, below = (name_ink(household, row) for row in rows.values())
    # Two more marks, however small, cover rows beyond those of the one mark that a letter may have built in.
    assert min(above, below) >= plain + 3, (plain, above, below)
