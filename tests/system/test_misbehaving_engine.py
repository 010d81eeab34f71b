"""The real application with an engine that misbehaves: it always ends up with one that works."""

import re

import pytest

from peers.stand_in_engine import StandInEngines

READY = "Spotify Connect: Ready · visible as Larkmoor"


@pytest.fixture
def engines(household):
    """A copy of the application beside a stand-in engine, signed in and past its first run."""
    household.skip_first_run()
    return StandInEngines(household.sandbox)


def launch(household, engines, env=None, **greeting):
    """The application with a stand-in that has greeted it, and its open popover; returns both ends."""
    app = household.launch(program=engines.application, env=env)
    connection = engines.next().listen().accept()
    connection.greet(**greeting)
    app.open_popover()
    return app, connection


def test_the_loss_of_an_output_that_nobody_chose_changes_nothing(household, engines):
    app, connection = launch(household, engines, active=False)
    app.find("Output: none selected. Choose an output.")
    connection.send("output.failed", {"kind": "airplay", "name": "Kitchen", "cause": "unreachable",
                                      "reason": "unreachable"})
    connection.send("output.failed", {"kind": "airplay", "cause": "unreachable", "reason": "stream_ended"})
    # Events are taken in order, so once this shows the others have been too.
    connection.send("player.track_changed", {"track_id": "t", "title": "Curlew", "artists": ["The Larks"]})
    app.find("Curlew, The Larks")
    app.find("Output: none selected. Choose an output.")
    assert not app.shown(re.compile("Kitchen|AirPlay|Standby")), app.elements()


def test_unknown_types_cost_neither_memory_nor_log(household, engines):
    sandbox = household.sandbox
    # The sanitizer's quarantine holds on to what was freed, which is no growth of ours.
    quarantine = ":".join(filter(None, [sandbox.env.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    app, connection = launch(household, engines, env={"ASAN_OPTIONS": quarantine}, active=False)
    app.find(READY)
    megabytes, log = app.resident_megabytes, app.process.log_path.stat().st_size

    for number in range(400):
        connection.send(f"{number:03}.{'x' * 100_000}")
    connection.send("player.track_changed", {"track_id": "t", "title": "Curlew", "artists": ["The Larks"]})
    app.find("Curlew, The Larks")
    assert app.resident_megabytes - megabytes < 20
    assert app.process.log_path.stat().st_size - log < 20_000
