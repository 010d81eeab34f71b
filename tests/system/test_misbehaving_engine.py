"""The real application with an engine that misbehaves: it always ends up with one that works."""

import os
import re
import signal

import pytest

from harness import wait_for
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


def alive(pid):
    """Whether that process runs, or is stopped; a zombie has ended."""
    try:
        with open(f"/proc/{pid}/stat") as status:
            return status.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


@pytest.mark.parametrize("quits", [True, False], ids=["quits", "is killed"])
def test_a_stopped_engine_neither_outlives_the_application_nor_answers_for_the_next(household, quits):
    app = household.launch_signed_in()
    app.pick_output("Big Headphones")
    app.wait_for_output("Big Headphones")
    [engine] = app.engines
    os.kill(engine, signal.SIGSTOP)
    if quits:
        assert app.stop() == 0
        wait_for(lambda: not alive(engine), "the stopped engine to end")
    else:
        app.process.kill()
        app.process.wait()

    app = household.launch()
    assert engine not in app.engines
    household.spotify.connect.listed()
    app.open_popover()
    app.find(READY)
    headphones = household.sound.record("headphones")
    track = household.spotify.catalogue.add("Skylark", seconds=20, seed=1)
    household.spotify.connect.transfer([track.uri])
    wait_for(lambda: headphones.sound, "music")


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
