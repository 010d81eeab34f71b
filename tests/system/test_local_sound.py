"""The renderer, the device list and the route manager against a real sound server."""

import re

import numpy
import pytest

from harness import wait_for
from harness.driver import Driver
from harness.sound import KINDS, start_sound_server

BOTH = "[headphones=Big Headphones, speakers=Speakers]"

SINKS = {"speakers": "Speakers", "headphones": "Big Headphones"}


@pytest.fixture(params=KINDS)
def sound_server(sandbox, request):
    """Two outputs, of which "speakers" is the system's default, on each kind of server in turn."""
    return start_sound_server(sandbox, SINKS, request.param)


def noise(seconds, seed=1, quietest=1):
    """Stereo samples of which none is silent."""
    return numpy.random.default_rng(seed).integers(quietest, 30000, 2 * int(seconds * 44100), dtype="<i2").tobytes()


def feed(sandbox, player, pcm, pieces=""):
    """All at once, or in `pieces`: "FRAMES MS" for so many frames every so many milliseconds."""
    path = sandbox.root / "input.raw"
    path.write_bytes(pcm)
    player.do(f"feed {path} {pieces}".strip())


def choose(player, sink):
    assert player.ask(f"select {sink}", f"route {sink} ready") == ""


def start_player(sandbox):
    player = Driver(sandbox, "sound_driver")
    player.do("volume 1")
    choose(player, "headphones")
    return player


def played(recording, pcm):
    """What the sink has played from the first frame of `pcm` on, to its last sound."""
    frames, wanted = numpy.frombuffer(recording.pcm, "<u4"), numpy.frombuffer(pcm, "<u4")
    [start, *_] = numpy.flatnonzero(frames == wanted[0])
    sounding = numpy.flatnonzero(frames)
    return frames[start:sounding[-1] + 1].tobytes()


def describe_difference(heard, pcm, pieces):
    heard, pcm = numpy.frombuffer(heard, "<u4"), numpy.frombuffer(pcm, "<u4")
    silent = numpy.flatnonzero(heard == 0)
    common = min(len(heard), len(pcm))
    first = numpy.flatnonzero(heard[:common] != pcm[:common])
    return (f"{len(pcm)} frames {pieces}: {len(heard)} heard, {len(silent)} of them silent from {silent[:1]}, "
            f"the first different at {first[:1]}")


def play_out(recording):
    """Waits until the sink has sounded and then been silent for 0.3 s, and returns where that silence began."""

    def ended():
        recording.advance(0.1)
        pcm = recording.pcm
        return any(pcm) and not any(pcm[-int(0.3 * 44100) * 4:]) and len(pcm)

    return wait_for(ended, "the end of the sound")


def assert_plays(sandbox, player, recording, pcm, heard=None):
    """The sink plays `pcm` to its last frame, and nothing else."""
    before, heard = len(recording.sound), heard or pcm
    feed(sandbox, player, pcm)
    player.do("play")
    wait_for(lambda: len(recording.sound) >= before + len(heard), "the whole input")
    assert recording.sound[before:] == heard


def stream_volumes(sound_server):
    return re.findall(r"Volume: front-left:.*?(-?[\d.]+) dB", sound_server.pactl("list", "sink-inputs"))


def test_chosen_output_alone_plays_bit_for_bit_across_a_pause(sandbox, sound_server):
    chosen, other = sound_server.record("headphones"), sound_server.record("speakers")
    player = start_player(sandbox)
    pcm = noise(3)
    feed(sandbox, player, pcm)
    chosen.advance(0.2)
    assert not chosen.sound, "an activation starts paused"
    assert 0 < int(player.ask("diagnostics", "enqueued ").split()[0]) <= 4410, "the server holds 100 ms at most"

    player.do("play")
    wait_for(lambda: chosen.sound, "sound")
    player.do("play", "pause")
    wait_for(lambda: "Corked: yes" in sound_server.pactl("list", "sink-inputs"), "the pause")
    chosen.advance(0.3)
    player.do("play")
    wait_for(lambda: len(chosen.sound) >= len(pcm), "the whole input")
    assert chosen.sound == pcm

    assert_plays(sandbox, player, chosen, noise(0.001))
    assert player.ask("verify", "only on ") == "headphones"
    assert player.ask("default", "default ") == "speakers"
    assert not other.sound


def test_a_check_of_the_route_waits_for_no_answer_of_the_sound_server(sandbox, sound_server):
    player = start_player(sandbox)
    assert_plays(sandbox, player, sound_server.record("headphones"), noise(0.3))
    with sound_server.frozen():
        assert player.ask("verify", "only on ") == "headphones"


def test_flush_drops_what_is_queued_and_a_new_format_plays(sandbox, sound_server):
    chosen = sound_server.record("headphones")
    player = start_player(sandbox)
    feed(sandbox, player, noise(1, seed=2))
    wait_for(lambda: not player.ask("diagnostics", "enqueued ").startswith("0 "), "audio in the server")
    player.do("flush")
    pcm = noise(0.3)
    assert_plays(sandbox, player, chosen, pcm)

    player.do("float")
    assert_plays(sandbox, player, chosen, (numpy.frombuffer(pcm, "<i2") / 32768).astype("<f4").tobytes(), heard=pcm)
    assert player.ask("verify", "only on ") == "headphones"


@pytest.mark.parametrize("kind, flat_volumes", [
    pytest.param("pulseaudio", False, id="pulseaudio"),
    pytest.param("pulseaudio", True, id="pulseaudio-flat-volumes"),
    pytest.param("pipewire", False, id="pipewire"),
    pytest.param("pipewire", True, id="pipewire-flat-volumes",
                 marks=pytest.mark.skip(reason="PipeWire has no flat volumes")),
])
def test_volume_is_set_on_our_stream_and_never_on_the_sink(sandbox, kind, flat_volumes):
    sound_server = start_sound_server(sandbox, SINKS, kind, flat_volumes)
    sound_server.pactl("set-sink-volume", "headphones", "0.5")  # a linear factor: -6.02 dB
    sink_volume = sound_server.pactl("get-sink-volume", "headphones")
    player = start_player(sandbox)
    for fraction, decibels in [(0.5, -15), (1, 0)]:
        player.do(f"volume {fraction}")
        expected = f"{decibels - 6.02 * flat_volumes:.2f}"
        wait_for(lambda: stream_volumes(sound_server) == [expected], f"a stream at {expected} dB")
        assert sound_server.pactl("get-sink-volume", "headphones") == sink_volume
    assert player.said("devices ") == [BOTH], "a volume is no change of the list"


def test_each_new_stream_is_heard_at_the_level_shown_from_its_first_sample(sandbox, sound_server):
    """Nothing is remembered on a first run, so the level is 25 percent: -22.5 dB. PipeWire's session manager also
    remembers a level, the one of the stream before, which is not the one shown when it was changed in between."""
    chosen = sound_server.record("headphones")
    player = Driver(sandbox, "sound_driver")
    # Loud enough that no sample becomes silence at these levels.
    pcm = noise(0.5, quietest=10000)
    for change, decibels in ((), -22.5), (("release", "volume 0.5"), -15):
        player.do(*change)
        choose(player, "headphones")
        before = len(chosen.sound)
        feed(sandbox, player, pcm)
        player.do("play")
        wait_for(lambda: len(chosen.sound) >= before + len(pcm), "the whole input")
        heard = numpy.frombuffer(chosen.sound[before:], "<i2")
        assert abs(heard - (numpy.frombuffer(pcm, "<i2") * 10 ** (decibels / 20)).round()).max() <= 2
        assert stream_volumes(sound_server) == [f"{decibels:.2f}"]


def test_a_lost_output_never_falls_back_and_can_be_chosen_again(sandbox, sound_server):
    chosen, other = sound_server.record("headphones"), sound_server.record("speakers")
    player = start_player(sandbox)
    feed(sandbox, player, noise(2))
    player.do("play")
    wait_for(lambda: chosen.sound, "sound")
    sound_server.remove_sink("headphones")
    player.wait_until("route", "headphones gone")
    player.wait_until("devices", "[speakers=Speakers]")
    assert sound_server.pactl("list", "short", "sink-inputs") == ""
    other.advance(0.3)
    assert not other.sound

    sound_server.add_sink("headphones", "Big Headphones")
    player.wait_until("devices", BOTH)
    player.do("flush")
    choose(player, "headphones")
    assert_plays(sandbox, player, sound_server.record("headphones"), noise(0.2))


def test_a_killed_stream_is_a_renderer_failure(sandbox, sound_server):
    player = start_player(sandbox)
    sound_server.kill_stream()
    player.wait_until("route", "headphones broken")
    assert player.ask("play", "cannot play") == ""


def test_the_server_may_be_absent_and_may_restart(sandbox, sound_server):
    sound_server.stop()
    player = Driver(sandbox, "sound_driver")
    player.do("volume 1", "select headphones")
    for _ in range(2):
        player.wait_until("devices", "[]")
        player.wait_until("route", "headphones gone")
        sound_server.start()
        player.wait_until("devices", BOTH)
        choose(player, "headphones")
        assert_plays(sandbox, player, sound_server.record("headphones"), noise(0.2))
        sound_server.stop()


def test_each_end_of_the_music_is_heard_whole_and_at_once(sandbox, sound_server):
    """A server that plays in fixed quanta, as PipeWire does, keeps back the last part that is shorter than one: it is
    heard in its place, with no silence before it, whatever its length, and music after it plays as usual. So is
    music that comes a piece at a time after a flush, as after a seek, which leaves the ring empty between pieces."""
    chosen = sound_server.record("headphones")
    player = start_player(sandbox)
    player.do("play")
    wrong = []
    for seed, (frames, pieces) in enumerate([(30_000, ""), (30_700, ""), (31_745, ""), (32_768, ""), (29_100, ""),
                                             (30_000, "2048 2"), (30_001, "3000 10")]):
        pcm = numpy.random.default_rng(seed).integers(1, 30000, 2 * frames, dtype="<i2").tobytes()
        if pieces:
            before = len(chosen.sound)
            feed(sandbox, player, noise(1, seed=99))
            wait_for(lambda: len(chosen.sound) > before + 4410 * 4, "0.1 s of sound")
            player.do("flush")
        feed(sandbox, player, pcm, pieces)
        play_out(chosen)
        if (heard := played(chosen, pcm)) != pcm:
            wrong.append(describe_difference(heard, pcm, pieces))
    assert not wrong
