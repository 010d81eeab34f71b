"""The real application and engine, worked with real clicks and keys."""

import base64
import re

from harness import wait_for
from harness.application import POPOVER


def remembered_output(household):
    stored = household.setting("preferredRoute")
    return base64.b64decode(stored["base64"]).decode() if stored else ""


def test_a_first_run_with_a_cancelled_sign_in(household):
    spotify, app = household.spotify, household.launch()
    spotify.accounts.user = "denies"
    app.process.wait_for_log("waiting for the user to sign in")
    app.open_popover()
    app.find("Welcome to Larkmoor")
    app.click("Connect Spotify")
    wait_for(spotify.accounts.browser_page.exists, "the page that says it was cancelled")
    app.find("Choose Output", enabled=False)

    spotify.accounts.user = "approves"
    app.click("Connect Spotify")
    app.find("Spotify connected")
    app.pick_output("Big Headphones")
    app.click("Done")
    app.wait_for_output("Big Headphones")
    app.find("Spotify Connect: Ready · visible as Larkmoor")

    assert app.stop() == 0
    app = household.launch()
    app.open_popover()
    app.wait_for_output("Big Headphones")
    app.find("Spotify Connect: Ready · visible as Larkmoor")
    assert len(spotify.accounts.authorizations) == 2
