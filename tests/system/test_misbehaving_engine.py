"""The real application with an engine that misbehaves: it always ends up with one that works."""

import os
import re
import signal
import struct

import pytest

from harness import wait_for
from harness.engine import frame
from peers.stand_in_engine import StandInEngines

STOPPED = "Spotify Connect: The playback engine stopped unexpectedly (status 15)."
LOST = "Spotify Connect: Lost the connection to the playback engine."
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


@pytest.mark.parametrize("sent, closes", [
    (frame(b'{"v": 1, "type": "player.track_changed", "payload": {"track_id": "t", "title": "Sky\xfflark"}}'), False),
    (frame(b'{"v": 1, "type": "engine.ack", "id": 18446744073709551616}'), False),
    (frame(b'{"v": 1, "type": "engine.ack", "id": -1}'), False),
    (frame(b"not at all JSON"), False),
    (struct.pack(">I", 262_145) + b"{" * 1000, False),
    (b"\0\0\0\0", False),
    (b'\0\0\0\x64{"v": 1, "type": "player.pa', True),
], ids=["a title that is not UTF-8", "an id of 2^64", "an id of -1", "text that is not JSON", "a length of 262,145",
        "a length of 0", "a close mid-frame"])
def test_a_dropped_connection_is_replaced_and_no_longer_claims_to_be_connected(household, engines, sent, closes):
    app, connection = launch(household, engines)
    app.find("Skylark, The Larks")
    app.find("Spotify Connect: Connected")

    connection.send_bytes(sent)
    if closes:
        connection.close()  # while the process lives on
    replacement = engines.next()
    app.find(LOST)  # until the replacement has said that it is ready
    replacement.become_real()
    app.find(READY)
    household.spotify.connect.listed()


@pytest.mark.parametrize("at_once", [False, True], ids=["after the greeting", "in the greeting's read"])
def test_engines_whose_channel_ends_are_told_as_a_lost_connection_until_the_budget_is_spent(household, engines,
                                                                                            at_once):
    app = household.launch(program=engines.application)
    app.open_popover()
    # The first start and the five that the budget allows.
    for _ in range(6):
        connection = engines.next().listen().accept()
        if at_once:
            connection.send_bytes(frame({"v": 1, "type": "engine.ready",
                                         "payload": {"helper_version": "0.0.1", "castora_version": "0.0.1"}}))
        else:
            connection.greet(active=False)
            app.find(READY)
        connection.close()
        app.find(LOST)
        assert not app.shown(re.compile("stopped unexpectedly|failed to start"))
    app.process.wait_for_log("helper restart budget exhausted after 5 attempts")
    app.find(LOST)
    app.find(re.compile("^Lost the connection to the playback engine. Restart Audio Engine in Settings"))
    with pytest.raises(TimeoutError):
        engines.next(timeout=0)
    assert not re.search("never said it was ready|exited unexpectedly", app.process.log)


@pytest.mark.parametrize("accepts", [False, True], ids=["never accepts", "never says it is ready"])
def test_an_engine_that_never_answers_is_replaced(household, engines, accepts):
    app = household.launch(program=engines.application)
    first = engines.next().listen()
    if accepts:
        first.accept()
    app.open_popover()
    app.find("Spotify Connect: Signing in…")
    replacement = engines.next()
    app.find(STOPPED)
    replacement.become_real()
    app.find(READY)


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
