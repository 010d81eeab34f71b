"""Measurements of both programs on a desktop. Each yields its rows of the table."""

import re
import statistics
import time

import numpy

from harness import wait_for
from harness.sound import KINDS
from peers.spotify import audio_files
from peers.spotify.audio_files import FLAC, RATE

import usage
from row import Row
from stage import application_stage


def _play_on_the_speakers(household, tracks):
    """Leaves the popover open, and returns the recording once it has music in it."""
    app = household.launch_signed_in()
    app.pick_output("Speakers")
    app.wait_for_output("Speakers")
    recording = household.sound.record("speakers")
    assert household.spotify.connect.play([track.uri for track in tracks])
    wait_for(lambda: recording.sound, "music on the speakers")
    return recording


def _signed_tracks(catalogue, count):
    """A minute each, in which every sample of the first half is positive and every one of the second negative."""
    frames = audio_files.synthesise(60, seed=0) // 2 + 8000
    frames[30 * RATE:] *= -1
    content = audio_files.encode(frames, FLAC)
    tracks = [catalogue.add(seconds=60, formats=[]) for _ in range(count)]
    for track in tracks:
        catalogue.store(track, FLAC, content)
    return tracks


def _old_audio_ms(recording, command, old_sign):
    """How much the sink still takes of it once the command is sent."""
    recording.advance(0.5)
    start = len(recording.pcm)
    assert command()
    recording.advance(2.5)
    signs = numpy.sign(numpy.frombuffer(recording.pcm[start:], "<i2")[::2])
    assert signs[-1] == -old_sign, "the new audio has not come"
    return 1000 * numpy.count_nonzero(signs == old_sign) / RATE


def old_audio():
    rounds = 5
    with application_stage() as household:
        phone = household.spotify.connect
        recording = _play_on_the_speakers(household, _signed_tracks(household.spotify.catalogue, rounds + 1))
        seeks, skips = zip(*((_old_audio_ms(recording, lambda: phone.seek(35_000), old_sign=1),
                              _old_audio_ms(recording, lambda: phone.command("skip_next"), old_sign=-1))
                             for _ in range(rounds)))
        # The monitor has a sample as soon as the sink takes it, which is up to this long before it is heard.
        in_sink = int(re.search(r"configured (\d+) usec", household.sound.pactl("list", "sinks"))[1]) / 1000
    seek, skip = max(seeks) + in_sink, max(skips) + in_sink
    yield Row("old audio still heard after a seek; a skip (local output, the worst of five)", "at most 250 ms",
              f"{seek:.0f} ms; {skip:.0f} ms", max(seek, skip) <= 250)


def _first_new_sample_ms(recording, command, old_sign):
    """From the command to the first sample of the new audio that the sink takes."""
    recording.advance(0.5)
    # The monitor hands samples over in pieces: counting from the start of a fresh one keeps its wait out.
    size = recording.path.stat().st_size
    wait_for(lambda: recording.path.stat().st_size != size, "the next piece of the recording")
    start = len(recording.pcm)
    assert command()
    recording.advance(2.5)
    new = numpy.flatnonzero(numpy.sign(numpy.frombuffer(recording.pcm[start:], "<i2")[::2]) == -old_sign)
    assert new.size, "the new audio has not come"
    return 1000 * new[0] / RATE


def new_audio():
    rounds = 5
    for kind in KINDS:
        with application_stage(sound_server=kind) as household:
            phone = household.spotify.connect
            recording = _play_on_the_speakers(household, _signed_tracks(household.spotify.catalogue, rounds + 1))
            seeks, skips = zip(*((_first_new_sample_ms(recording, lambda: phone.seek(35_000), old_sign=1),
                                  _first_new_sample_ms(recording, lambda: phone.command("skip_next"), old_sign=-1))
                                 for _ in range(rounds)))
        seek, skip = statistics.median(seeks), statistics.median(skips)
        yield Row(f"command to the first new sample after a seek; a skip (local output on {kind}, the median of five)",
                  "at most 50 ms", f"{seek:.0f} ms; {skip:.0f} ms", max(seek, skip) <= 50)


def _launch_ms(household):
    start = time.perf_counter()
    household.launch().tray_icon()
    elapsed = time.perf_counter() - start
    assert household.app.stop() == 0
    return 1000 * elapsed


def launch():
    with application_stage() as household:
        household.skip_first_run()
        elapsed = statistics.median(_launch_ms(household) for _ in range(5))
    yield Row("launch to tray icon", "at most 500 ms", f"{elapsed:.0f} ms", elapsed <= 500)


def footprint():
    with application_stage() as household:
        tracks = [household.spotify.catalogue.add(seconds=240, seed=1) for _ in range(3)]
        recording = _play_on_the_speakers(household, tracks)
        app, phone = household.app, household.spotify.connect
        pids = *app.engines, app.process.pid
        # Near the end of a track the engine holds the next one too.
        recording.advance(3)
        assert phone.seek(220_000)
        recording.advance(3)
        engine_mb, application_mb = map(usage.resident_mb, pids)

        assert phone.command("pause")
        app.close_popover()
        recording.advance(3)
        shares = usage.core_shares(pids, seconds=30)
    yield Row("resident memory while playing: engine", "at most 40 MB", f"{engine_mb:.0f} MB", engine_mb <= 40)
    yield Row("the same: application, with the popover open", "at most 80 MB", f"{application_mb:.0f} MB",
              application_mb <= 80)
    yield Row("CPU of both programs, paused with the popover closed", "at most 0.2% of one core",
              "{:.2f}% (engine {:.2f}%, application {:.2f}%)".format(sum(shares), *shares), sum(shares) <= 0.2)
