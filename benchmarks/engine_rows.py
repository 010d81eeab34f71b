"""Measurements of the engine alone. Each yields its rows of the table."""

import concurrent.futures
import json
import os
import statistics
import time

from harness import BUILD, wait_for
from harness.network import ServiceLink
from peers.airplay import Speakers
from peers.airplay.alac import RATE, without_silent_packets
from peers.spotify.audio_files import RATE as TRACK_RATE

import usage
from row import Row
from stage import ListedEngine, engine_stage, sandboxed, start_engine


def _oggdec_seconds(sandbox, path):
    process = sandbox.start("oggdec", "--quiet", "--raw", "--output", os.devnull, path)
    _, status, used = os.wait4(process.pid, 0)
    assert status == 0, process.log
    return used.ru_utime + used.ru_stime


def _engine_seconds(engine, spotify, track, follower):
    before = usage.cpu_seconds(engine.process.pid)
    assert spotify.connect.play([track.uri, follower.uri])
    engine.control.expect("player.track_changed", track_id=track.uri)
    # Only a track that has played to its end is followed without a gap.
    engine.control.expect("player.track_changed", track_id=follower.uri, continuous=True)
    return usage.cpu_seconds(engine.process.pid) - before


def decoding():
    with engine_stage() as (sandbox, spotify):
        track, follower = spotify.catalogue.add(seconds=240), spotify.catalogue.add(seconds=0.1)
        path = sandbox.root / "track.ogg"
        path.write_bytes(*track.files.values())
        engine = ListedEngine(sandbox, spotify)
        engine.audio.drain()
        # In turns, so that both meet the machine in the same state.
        pairs = [(_engine_seconds(engine, spotify, track, follower), _oggdec_seconds(sandbox, path))
                 for _ in range(21)]
    ratio = statistics.median(ours / theirs for ours, theirs in pairs)
    ours, theirs = map(statistics.median, zip(*pairs))
    yield Row("engine CPU for a 4-minute Vorbis track, CDN to audio socket, unpaced", "at most 1.3 times `oggdec`",
              f"{ratio:.2f} times ({ours:.2f} s; `oggdec` {theirs:.2f} s)", ratio <= 1.3)


def _first_pcm_ms(delay):
    """The first play of a new engine, which has to look the context up and has no connection to the CDN yet."""
    with engine_stage() as (sandbox, spotify), concurrent.futures.ThreadPoolExecutor() as phone:
        track = spotify.catalogue.add(seconds=20)
        engine = ListedEngine(sandbox, spotify)
        spotify.delay = delay
        start = time.perf_counter()
        accepted = phone.submit(spotify.connect.play, [track.uri])
        engine.audio.frames(1)
        elapsed = time.perf_counter() - start
        assert accepted.result()
    return 1000 * elapsed


def first_pcm():
    direct = statistics.median(_first_pcm_ms(0) for _ in range(5))
    yield Row("play command to first PCM, on loopback", "at most 50 ms", f"{direct:.0f} ms", direct <= 50)
    delayed = statistics.median(_first_pcm_ms(0.1) for _ in range(3))
    trips = round((delayed - direct) / 100)
    yield Row("the same with 100 ms added to each answer", "at most 4 round trips in sequence",
              f"{trips} ({delayed:.0f} ms)", trips <= 4)


def _seek_ms(round_trip_ms, *positions_ms):
    """From the phone's last seek to the first audio of its position, the first of them 2 s into a 4-minute track."""
    with engine_stage() as (sandbox, spotify), concurrent.futures.ThreadPoolExecutor() as phone:
        ServiceLink(sandbox).delay(round_trip_ms / 2)
        track = spotify.catalogue.add(seconds=240)
        engine = ListedEngine(sandbox, spotify)
        audio = engine.audio
        audio.play()
        assert spotify.connect.transfer([track.uri], paused=True)
        assert spotify.connect.command("resume")
        wait_for(lambda: len(audio.heard) > 2 * TRACK_RATE * 4, "two seconds of the track", timeout=60)
        for position_ms in positions_ms:
            resumed, start = len(audio.resumed), time.monotonic()
            accepted = phone.submit(spotify.connect.seek, position_ms)
            wait_for(lambda: len(audio.resumed) > resumed, "the audio after the seek", timeout=30, interval=0.001)
            elapsed = audio.resumed[resumed][0] - start
            assert accepted.result()
            heard = audio.resumed[resumed][1]
            wait_for(lambda: len(audio.heard) > heard + TRACK_RATE * 4, "a second after the seek", timeout=30)
    return 1000 * elapsed


def seek():
    round_trip = 300
    # The read-ahead holds 8 s by then, and a decoder that seeks has read whatever it needs of the file's end after
    # the first seek; 200 s is far beyond it all.
    within = statistics.median(_seek_ms(round_trip, 8_000, 4_000) for _ in range(3))
    beyond = statistics.median(_seek_ms(round_trip, 200_000) for _ in range(3))
    trips = round((beyond - within) / round_trip)
    yield Row(f"a seek beyond the fetched audio, {round_trip} ms round trip",
              "at most 2 round trips more than a seek within it",
              f"{trips} ({beyond:.0f} ms; within: {within:.0f} ms)", trips <= 2)


def airplay():
    with engine_stage() as (sandbox, spotify):
        speakers = Speakers(sandbox)
        leader, *members = receivers = speakers.add_home_theater(8)
        track = spotify.catalogue.add(seconds=40)
        engine = ListedEngine(sandbox, spotify)
        engine.control.command("set_volume", volume=0.5)
        engine.control.command("select_output", kind="airplay", host=leader.address, hold=True,
                               members=[member.address for member in members])
        engine.control.expect("output.changed", kind="airplay")
        playouts = [receiver.session.playout for receiver in receivers]
        assert spotify.connect.play([track.uri])
        wait_for(lambda: playouts[0].received_frames > RATE, "the receivers to be filled")
        engine.control.command("release_output")
        wait_for(lambda: playouts[0].heard_frames > RATE, "the receivers to play")

        [share] = usage.core_shares([engine.process.pid], seconds=15)
        # A sender that is late fills in silence, or starts its timeline again.
        underruns = sum(len(runs) != 1 or without_silent_packets(runs[0]) != runs[0]
                        for runs in (playout.heard_runs() for playout in playouts))
        assert not speakers.violations and all(playout.playing for playout in playouts), speakers.violations
    yield Row("AirPlay to nine receivers", "at most 5% of one core, no underrun",
              f"{share:.1f}%, " + (f"underruns at {underruns}" if underruns else "no underrun"),
              share <= 5 and not underruns)


def context():
    with sandboxed() as sandbox:
        report = sandbox.run(BUILD / "tools/context_benchmark", "--benchmark_format=json", "--benchmark_repetitions=3")
    small, middle, large = (each["cpu_time"] for each in json.loads(report.stdout)["benchmarks"]
                            if each.get("aggregate_name") == "median")
    # Linear: at a hundred times the length a track may cost twice as much, as the list outgrows the caches.
    yield Row("loading and shuffling a 10,000-track context", "at most 100 ms, growing linearly",
              f"{middle:.0f} ms (1,000: {small:.1f} ms; 100,000: {large:.0f} ms)",
              middle <= 100 and large <= 200 * small)


def _ready_ms(sandbox):
    start = time.perf_counter()
    engine = start_engine(sandbox)
    wait_for(engine.control_path.exists, "the control socket", interval=0.0005)
    control = engine.connect()
    elapsed = time.perf_counter() - start
    control.command("shutdown")
    engine.process.wait()
    return 1000 * elapsed


def engine_start():
    with engine_stage() as (sandbox, spotify):
        spotify.accounts.store_credentials(sandbox.folder("cache"))
        elapsed = statistics.median(_ready_ms(sandbox) for _ in range(9))
    yield Row('spawn to "engine.ready"', "at most 50 ms", f"{elapsed:.0f} ms", elapsed <= 50)
