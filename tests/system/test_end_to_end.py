"""Both programs together, judged by what the outputs really played. All times are places in the music."""

import os
import re
import signal
import threading
import time

import numpy
import pytest

from harness import late_seek, wait_for
from harness.listening import RATE, Listener, Stretch
from harness.network import ServiceLink
from harness.sound import KINDS
from peers.airplay.playout import on_one_timeline
from peers.spotify.connect import PLAYLIST

LENGTHS = {"Dawn": 90, "Dusk": 30}
CODE = "4821"
# How far a switch that cannot be seamless may miss the place where the music stopped.
SLIP = 0.5
EXACT = 0.002
# For the tests that play on a local output.
ON_BOTH_SOUND_SERVERS = pytest.mark.parametrize("household", KINDS, indirect=True)


class Evening:
    """A household with two tracks on the phone and a recorder on each local output."""

    def __init__(self, household, lengths=LENGTHS):
        self.household, self.phone = household, household.spotify.connect
        self.tracks = [household.spotify.catalogue.add(*track) for track in lengths.items()]
        self.music = {track.name: track.pcm() for track in self.tracks}
        self.listener = Listener(self.music)
        self.speakers, self.headphones = map(household.sound.record, ("speakers", "headphones"))

    def start(self, output):
        """At full volume, at which the samples reach the output as they are."""
        self.app = self.household.launch_signed_in()
        self.choose(output)
        self.app.drag("Larkmoor volume", 0.5, 1.02)
        wait_for(lambda: self.household.setting("preferredVolume") == 1, "full volume")
        return self.app

    def restart(self):
        assert self.app.stop() == 0
        wait_for(lambda: self.household.spotify.dealer.connections[-1].ended, "the device to go")
        self.app = self.household.launch()
        self.app.open_popover()
        return self.app

    def choose(self, output):
        self.app.pick_output(output)
        self.app.wait_for_output(output)

    def transfer(self, at=0):
        """Paused first, as a phone that plays has moved on by the time the device hears of it."""
        assert self.phone.transfer([track.uri for track in self.tracks], position_ms=at * 1000, paused=True)
        self.phone.state(track=self.tracks[0].uri, paused=True, buffering=False)
        assert self.phone.command("resume")

    def pause(self):
        self.app.click("Pause")
        self.app.find("Play")

    def heard(self, output):
        """What a recording holds, or what a receiver has played in all its sessions."""
        pcm = output.pcm if output in (self.speakers, self.headphones) else b"".join(
            session.playout.heard() for session in output.sessions if session.playout)
        return self.listener.stretches(pcm)

    def hear(self, output, count=1, beyond=0):
        """Waits for a second of the stretch with that number, and past that place, and returns all of them."""

        def enough():
            heard = self.heard(output)
            assert len(heard) <= count and all(each.track for each in heard), heard
            return len(heard) == count and heard[-1].length > 1 and heard[-1].stop > beyond + 1 and heard

        try:
            return wait_for(enough, "music", timeout=40, interval=0.3)
        except TimeoutError:
            raise TimeoutError(f"waited for stretch {count} beyond {beyond}; heard {self.heard(output)}") from None

    def silence(self, recording):
        """Waits until the sink plays nothing, and returns what it has played."""

        def silent():
            recording.advance(0.5)
            return not any(recording.pcm[-RATE * 2:])

        wait_for(silent, "silence")
        return self.heard(recording)


@pytest.fixture
def evening(household):
    """No test chooses the system's default output, so it must stay silent."""
    evening = Evening(household)
    yield evening
    assert not any(evening.speakers.pcm)


def begins(stretch, track, at):
    return stretch.track == track and stretch.start == pytest.approx(at, abs=EXACT)


@ON_BOTH_SOUND_SERVERS
def test_from_the_first_run_to_quit(evening, household):
    app = evening.app = household.launch()
    app.open_popover()
    app.click("Connect Spotify")
    app.find("Spotify connected")
    app.pick_output("Big Headphones")
    app.click("Done")

    # Nothing is remembered, so the level shown is 25 percent: -22.5 dB, which is heard from the first sample on.
    evening.listener = Listener(evening.music, gain=10 ** (-22.5 / 20))
    evening.transfer(at=5)
    evening.hear(evening.headphones)
    app.find(re.compile("Dawn"))
    evening.pause()
    [quiet] = evening.silence(evening.headphones)
    assert begins(quiet, "Dawn", 5)

    app.drag("Larkmoor volume", 0.5, 1.02)
    wait_for(lambda: household.setting("preferredVolume") == 1, "full volume")
    evening.listener = Listener(evening.music)
    headphones = evening.headphones = household.sound.record("headphones")
    app.click("Play")
    [unbroken] = evening.hear(headphones, beyond=quiet.stop + 2)
    assert begins(unbroken, "Dawn", quiet.stop)

    assert evening.phone.seek(50_000)
    assert begins(evening.hear(headphones, 2)[-1], "Dawn", 50)
    app.click("Playback position", across=0.25)
    assert evening.hear(headphones, 3)[-1].start == pytest.approx(LENGTHS["Dawn"] / 4, abs=1)
    app.click("Next track")
    assert begins(evening.hear(headphones, 4)[-1], "Dusk", 0)
    app.find(re.compile("Dusk"))

    [engine] = app.engines
    app.click("More")
    app.click("Quit Larkmoor")
    assert app.process.wait(30) == 0
    assert not os.path.exists(f"/proc/{engine}")
    assert len(evening.silence(headphones)) == 4
    wait_for(lambda: household.spotify.dealer.connections[-1].ended, "the device to go")


@ON_BOTH_SOUND_SERVERS
def test_tracks_join_without_a_seam_and_the_last_is_heard_to_its_end(evening):
    evening.start("Big Headphones")
    evening.transfer(at=87)
    first, second = evening.hear(evening.headphones, 2)
    assert begins(first, "Dawn", 87) and first.stop == LENGTHS["Dawn"] and begins(second, "Dusk", 0)

    assert evening.phone.seek(27_000)
    evening.phone.state(paused=True)
    *_, ending = evening.silence(evening.headphones)
    assert begins(ending, "Dusk", 27) and ending.stop == LENGTHS["Dusk"]
    # Silence counts: none comes before the last frame, which is the track's.
    assert evening.listener.gaps(evening.headphones.pcm, ending) == ([], 0)


@ON_BOTH_SOUND_SERVERS
def test_a_seek_into_the_last_second_on_a_slow_link_still_joins_without_silence(household):
    """The next track is fetched while the last second plays, though each request takes a 300 ms round trip."""
    evening, link = Evening(household, {"Noon": 40.05, "Dusk": 3}), ServiceLink(household.sandbox)
    evening.start("Big Headphones")
    evening.transfer()
    evening.hear(evening.headphones)
    link.delay(150)
    assert evening.phone.seek(39_300)

    *_, seeked, ending = evening.silence(evening.headphones)
    assert begins(seeked, "Noon", 39.3) and begins(ending, "Dusk", 0) and ending.stop == 3
    # Heard as one piece of music, the two leave no room for silence between them.
    joined = Listener({"both": numpy.concatenate(list(evening.music.values()))})
    assert joined.gaps(evening.headphones.pcm, Stretch("both", 39.3, 43.05)) == ([], 0)


@ON_BOTH_SOUND_SERVERS
def test_after_a_seek_whose_audio_comes_late_the_last_track_is_heard_to_its_last_frame(household):
    """The seek throws away what the output holds, and the CDN brings the audio from there a second late, as a slow
    link does; the next track, fetched meanwhile, follows without a gap and ends the music."""
    evening = Evening(household, {"Noon": 90.05, "Dusk": 4.5})
    cdn, noon = household.spotify.cdn, evening.tracks[0]
    # Past what the engine reads ahead in the first seconds, short of the end of the file that it fetches early.
    beyond = 40 * 32 * 1024
    late = threading.Event()

    def answer(request, name):
        if late.is_set() and int(request.headers["range"].removeprefix("bytes=").split("-")[0]) >= beyond:
            late.clear()
            time.sleep(1)
        return cdn.serve(request, name)

    cdn.server.route("GET", f"/audio/({noon.file_id().hex()})", answer)
    evening.start("Big Headphones")
    evening.transfer()
    evening.hear(evening.headphones)
    late.set()
    assert evening.phone.seek(80_300)
    evening.hear(evening.headphones, 2)
    assert not late.is_set(), "the audio after the seek was at hand"

    *_, seeked, ending = evening.silence(evening.headphones)
    assert begins(seeked, "Noon", 80.3) and begins(ending, "Dusk", 0) and ending.stop == 4.5
    assert evening.listener.gaps(evening.headphones.pcm, ending) == ([], 0)


@ON_BOTH_SOUND_SERVERS
@pytest.mark.parametrize("after", late_seek.AFTER_SECONDS)
def test_a_seek_into_the_last_second_on_a_link_slow_from_the_start_joins_whole_and_ends_whole(household, after):
    """Nothing is at hand yet when the phone seeks: neither the end of the file nor the next track's start."""
    evening = Evening(household, late_seek.LENGTHS)
    evening.start("Big Headphones")
    late_seek.slow_link(household.sandbox)
    evening.transfer()
    evening.hear(evening.headphones, beyond=after - 1)
    assert evening.phone.seek(late_seek.SEEK_MS)

    *_, seeked, ending = evening.silence(evening.headphones)
    first, last = late_seek.LENGTHS.items()
    assert begins(seeked, first[0], late_seek.SEEK_MS / 1000) and begins(ending, last[0], 0)
    assert ending.stop == last[1], "the last track to its last frame"
    joined = Listener({"both": numpy.concatenate(list(evening.music.values()))})
    assert joined.gaps(evening.headphones.pcm, Stretch("both", late_seek.SEEK_MS / 1000, sum(
        late_seek.LENGTHS.values()))) == ([], 0)


def assert_told_as_heard(evening, track, sounded):
    """The phone hears of the track, and takes it to have begun, as it begins to sound."""
    named, playing = evening.phone.told_of(track.uri)
    assert (named.received - sounded, playing.started() - sounded) == pytest.approx((0, 0), abs=0.25)


@ON_BOTH_SOUND_SERVERS
def test_the_phone_hears_of_the_next_track_as_it_begins_to_sound_here(evening):
    """The application holds two seconds of music ahead of what the output plays."""
    evening.start("Big Headphones")
    evening.transfer(at=86)
    evening.hear(evening.headphones, 2)
    headphones = evening.headphones
    first_frame = headphones.pcm.find(evening.music["Dusk"][:256].tobytes()) // 4
    assert_told_as_heard(evening, evening.tracks[1], headphones.time_of(first_frame))


@ON_BOTH_SOUND_SERVERS
def test_a_pause_while_the_end_of_a_track_plays_out_leaves_the_phone_on_it_and_resuming_plays_the_rest_and_joins(
        evening):
    """The next track has gone to the output when the pause comes: the phone and the popover are shown the track that
    was heard, where it fell silent, and are told of the next as it begins to sound after the rest of the first."""
    app = evening.start("Big Headphones")
    evening.transfer(at=86)
    headphones = evening.headphones
    evening.hear(headphones, beyond=87.6)
    assert evening.phone.command("pause")
    told = evening.phone.state(paused=True)
    app.find("Play")
    heard = heard_last(evening, headphones)
    assert (told.track, told.position / 1000) == (evening.tracks[0].uri, pytest.approx(heard, abs=0.3))
    assert app.shown(re.compile("Dawn"))
    assert_shown_as_heard(evening, headphones, heard)

    assert evening.phone.command("resume")
    resumed = evening.phone.state(paused=False)
    assert resumed.track == evening.tracks[0].uri and app.shown(re.compile("Dawn"))
    dawn, dusk = evening.hear(headphones, 2)
    assert begins(dawn, "Dawn", 86) and dawn.stop == pytest.approx(90, abs=EXACT) and begins(dusk, "Dusk", 0)
    joined = headphones.time_of(headphones.pcm.find(evening.music["Dusk"][:256].tobytes()) // 4)
    assert resumed.started() == pytest.approx(joined - LENGTHS["Dawn"], abs=0.3)
    assert_told_as_heard(evening, evening.tracks[1], joined)
    app.find(re.compile("Dusk"))


@pytest.mark.parametrize("on_receiver", [False, True], ids=["headphones", "receiver"])
def test_a_pause_while_the_end_of_a_track_plays_out_and_the_next_is_still_loading_keeps_to_the_track_heard(
        evening, household, on_receiver):
    """The next track's audio comes only during the pause: shown then, it was shown early, and the end of the first,
    which the output held, was thrown away with it."""
    cdn, dusk = household.spotify.cdn, evening.tracks[1]
    held, served = threading.Event(), threading.Event()

    def answer(request, name):
        held.wait(60)
        served.set()
        return cdn.serve(request, name)

    cdn.server.route("GET", f"/audio/({dusk.file_id().hex()})", answer)
    app, output, heard = paused_as_the_end_of_dawn_plays_out(evening, household, on_receiver)
    held.set()
    served.wait(20)
    # The engine tells of nothing that it loads; what it would have shown comes within a moment of the audio.
    time.sleep(1)
    app.find("Play")
    assert app.shown(re.compile("Dawn")) and not app.shown(re.compile("Dusk"))
    assert_shown_as_heard(evening, output, heard)

    assert evening.phone.command("resume")
    # A receiver's timeline stops at a pause, so that what it plays after is another run.
    *dawn, dusk_heard = evening.hear(output, 3 if on_receiver else 2)
    assert begins(dawn[0], "Dawn", 86) and dawn[-1].stop == pytest.approx(90, abs=EXACT)
    assert all(after.start == pytest.approx(before.stop, abs=0.01) for before, after in zip(dawn, dawn[1:]))
    assert begins(dusk_heard, "Dusk", 0)
    start = evening.music["Dusk"][:256].tobytes()
    if on_receiver:
        playout = playout_of(output)
        joined = playout.time_of(playout.received().find(start) // 4)
    else:
        joined = output.time_of(output.pcm.find(start) // 4)
    assert_told_as_heard(evening, dusk, joined)
    app.find(re.compile("Dusk"))


def test_a_pause_while_the_end_of_a_track_plays_out_in_a_repeating_context_lists_each_next_track_once(evening):
    """The track that follows is already the current one of the list, whose lap of what comes next ends with it."""
    evening.start("Big Headphones")
    evening.transfer(at=86)
    assert evening.phone.command("set_options", repeating_context=True)
    evening.hear(evening.headphones, beyond=87.6)
    assert evening.phone.command("pause")
    dawn, dusk = (track.uri for track in evening.tracks)
    told = evening.phone.state(paused=True)
    assert (told.track, told.next) == (dawn, [dusk, dawn])


@pytest.mark.parametrize("on_receiver", [False, True], ids=["headphones", "receiver"])
def test_a_pause_while_the_last_track_of_the_context_plays_out_goes_on_with_it_where_it_fell_silent(household,
                                                                                                   on_receiver):
    """With nothing to follow, the pause stops the output, which throws away the end of the track. The popover, like
    the phone, shows that track paused where it fell silent."""
    evening = Evening(household, {"Dawn": 90})
    app, output, heard = paused_as_the_end_of_dawn_plays_out(evening, household, on_receiver)
    app.find("Play")
    assert app.shown(re.compile("Dawn"))
    assert_shown_as_heard(evening, output, heard)

    assert evening.phone.command("resume")
    evening.phone.state(paused=False)
    play_on(evening, output, 2.5)
    first, *again = evening.heard(output)
    assert begins(first, "Dawn", 86) and (again or [first])[-1].stop == pytest.approx(90, abs=EXACT)
    # What the output held through the pause is not heard beside what is sent again.
    assert len(again) <= 1 and all(each.track == "Dawn" and heard - 0.3 < each.start for each in again), again


def test_a_receiver_paused_while_the_end_of_a_track_plays_out_and_let_go_leaves_that_track_where_it_fell_silent(
        evening, household):
    """The receiver throws away what it held, the end of the first track and the start of the next: playing again
    takes up the first where it was heard."""
    kitchen = household.add_receiver("Kitchen")
    app = evening.start("Kitchen")
    evening.transfer(at=86)
    evening.hear(kitchen, beyond=87.6)
    assert evening.phone.command("pause")
    app.find("Play")
    heard = heard_last(evening, kitchen)
    told = evening.phone.state(paused=True)
    assert (told.track, told.position / 1000) == (evening.tracks[0].uri, pytest.approx(heard, abs=0.3))

    evening.choose("Big Headphones")
    wait_for(lambda: kitchen.session.torn_down, "the receiver to be let go")
    time.sleep(0.5)
    told = evening.phone.state(paused=True)
    assert (told.track, told.position / 1000) == (evening.tracks[0].uri, pytest.approx(heard, abs=0.3))
    app.click("Play")
    dawn, dusk = evening.hear(evening.headphones, 2)
    assert dawn.start == pytest.approx(heard, abs=0.3) and dawn.stop == pytest.approx(90, abs=EXACT)
    assert begins(dusk, "Dusk", 0)


def test_the_phone_hears_of_the_next_track_as_it_begins_to_sound_on_a_receiver(evening, household):
    kitchen = household.add_receiver("Kitchen")
    evening.start("Kitchen")
    evening.transfer(at=86)
    evening.hear(kitchen, 2)
    [playout] = [session.playout for session in kitchen.sessions if session.playout]
    position = playout.received().find(evening.music["Dusk"][:256].tobytes()) // 4
    assert_told_as_heard(evening, evening.tracks[1], playout.time_of(position))


def place_in_dawn(evening, piece):
    place = evening.music["Dawn"].tobytes().find(piece)
    assert place >= 0 and place % 4 == 0, "the output plays Dawn"
    return place / 4 / RATE


def playout_of(receiver):
    [playout] = [session.playout for session in receiver.sessions if session.playout]
    return playout


def heard_at(evening, output, when):
    """Where in "Dawn" the output was at that time, once it is past it."""
    if output in (evening.speakers, evening.headphones):
        frame = round((when - output.time_of(0)) * RATE)
        wait_for(lambda: len(output.pcm) // 4 > frame + 256, "the recording to get there")
        pcm = output.pcm
    else:
        playout = playout_of(output)
        [run] = [run for run in playout.runs if run.due <= when and (run.end is None or run.position(when) < run.end)]
        frame = run.position(when)
        wait_for(lambda: playout.received_frames > frame + 256, "the receiver to get there")
        pcm = playout.received()
    return place_in_dawn(evening, pcm[frame * 4:(frame + 256) * 4])


def paused_as_the_end_of_dawn_plays_out(evening, household, on_receiver):
    """Pauses from the phone once all of "Dawn" has gone to the output, and checks that the phone is told where it
    fell silent. Returns the application, the output and that place."""
    output = household.add_receiver("Kitchen") if on_receiver else None
    app = evening.start("Kitchen" if on_receiver else "Big Headphones")
    output = output or evening.headphones
    evening.transfer(at=86)
    evening.hear(output, beyond=87.6)
    assert evening.phone.command("pause")
    told = evening.phone.state(paused=True)
    heard = heard_last(evening, output)
    assert (told.track, told.position / 1000) == (evening.tracks[0].uri, pytest.approx(heard, abs=0.3))
    return app, output, heard


def heard_last(evening, output):
    """Where in "Dawn" the output stopped."""
    if output in (evening.speakers, evening.headphones):
        output.advance(0.5)
        pcm = output.pcm
        end = int(numpy.flatnonzero(numpy.frombuffer(pcm, "<u4"))[-1]) + 1
    else:
        playout = playout_of(output)
        wait_for(lambda: not playout.playing, "the receiver to stop")
        pcm, end = playout.received(), playout.runs[-1].end
    return place_in_dawn(evening, pcm[(end - 256) * 4:end * 4]) + 256 / RATE


def heard_lately(evening, output):
    """Where in "Dawn" the output was a moment ago, and when it was there: the track's start as it is heard."""
    when = time.time() - 0.25
    return heard_at(evening, output, when), when


def pause_and_resume(evening, output, times):
    """As a person does on the phone, with a second and a half between."""
    for _ in range(times):
        assert evening.phone.command("pause")
        evening.phone.state(paused=True)
        time.sleep(1.5)
        assert evening.phone.command("resume")
        evening.phone.state(paused=False)
        play_on(evening, output, 2)


def play_on(evening, output, seconds):
    """Returns once the output has played that much more music."""
    if output in (evening.speakers, evening.headphones):
        return output.advance(seconds)
    playout = playout_of(output)
    target = playout.reached + seconds * RATE
    wait_for(lambda: playout.playing and playout.reached >= target, f"{seconds} s more on {output}")


def assert_the_phone_has_the_heard_start(evening, output):
    place, when = heard_lately(evening, output)
    told = evening.phone.states[-1]
    assert told.playing and told.started() == pytest.approx(when - place, abs=0.3)


@ON_BOTH_SOUND_SERVERS
@pytest.mark.parametrize("pauses", [1, 3])
def test_after_pauses_the_phone_takes_the_track_to_have_begun_when_it_was_heard_to_begin(evening, pauses):
    evening.start("Big Headphones")
    evening.transfer()
    evening.hear(evening.headphones, beyond=10)
    pause_and_resume(evening, evening.headphones, pauses)
    assert_the_phone_has_the_heard_start(evening, evening.headphones)


@pytest.mark.parametrize("pauses", [1, 3])
def test_after_pauses_the_phone_takes_the_track_to_have_begun_when_a_receiver_began_it(evening, household, pauses):
    kitchen = household.add_receiver("Kitchen")
    evening.start("Kitchen")
    evening.transfer()
    evening.hear(kitchen, beyond=10)
    pause_and_resume(evening, kitchen, pauses)
    assert_the_phone_has_the_heard_start(evening, kitchen)


def assert_shown_as_heard(evening, output, heard=None):
    """The popover's clock shows whole seconds, so a second behind is right."""
    before = time.time()
    shown, _, _ = evening.app.find("Playback position").value
    after = time.time()
    earliest, latest = (heard, heard) if heard is not None else (heard_at(evening, output, before),
                                                                  heard_at(evening, output, after))
    assert earliest - 1.25 <= shown <= latest + 0.25


def shows_what_is_heard(evening, output):
    evening.transfer()
    evening.hear(output, beyond=5)
    for _ in range(3):
        assert_shown_as_heard(evening, output)
        play_on(evening, output, 0.7)

    assert evening.phone.command("pause")
    evening.app.find("Play")
    assert_shown_as_heard(evening, output, heard_last(evening, output))
    assert evening.phone.command("resume")
    play_on(evening, output, 1.5)
    assert_shown_as_heard(evening, output)

    assert evening.phone.seek(50_000)
    wait_for(lambda: (last := evening.heard(output)[-1]).start == 50 and last.stop > 51, "the seek to be heard")
    assert_shown_as_heard(evening, output)


@ON_BOTH_SOUND_SERVERS
def test_the_popover_shows_the_place_that_is_heard(evening):
    evening.start("Big Headphones")
    shows_what_is_heard(evening, evening.headphones)


def test_the_popover_shows_the_place_that_a_receiver_plays(evening, household):
    kitchen = household.add_receiver("Kitchen")
    evening.start("Kitchen")
    shows_what_is_heard(evening, kitchen)


def pick_another_context(evening):
    return evening.phone.play([evening.tracks[0].uri], context="spotify:playlist:0000000000000000000002")


def skip(evening):
    return evening.phone.command("skip_next")


@pytest.mark.parametrize("context, jump, looked_up_after", [(["Dusk"], pick_another_context, False),
                                                            (["Dusk", "Dawn"], skip, True)],
                         ids=["pick", "skip while the context is looked up"])
def test_a_jump_while_the_last_track_plays_out_is_shown_at_once(evening, household, context, jump, looked_up_after):
    """The track has gone to the application whole, and more than a second of it is still to be heard: the jump throws
    that away, and the popover follows the music. A skip waits for the rest of the context, which comes after it."""
    app = evening.start("Big Headphones")
    tracks = {track.name: track.uri for track in evening.tracks}
    looked_up = household.spotify.contexts.hold(PLAYLIST)
    if not looked_up_after:
        looked_up.set()
    assert evening.phone.transfer([tracks[name] for name in context], position_ms=24_000, paused=True)
    evening.phone.state(track=tracks["Dusk"], paused=True, buffering=False)
    assert evening.phone.command("resume")
    evening.hear(evening.headphones, beyond=LENGTHS["Dusk"] - 2.5)
    assert app.shown(re.compile("Dusk"))

    jumped = time.monotonic()
    assert jump(evening)
    looked_up.set()
    app.find(re.compile("Dawn"))
    shown = time.monotonic() - jumped
    ending, after = evening.hear(evening.headphones, 2)
    assert begins(ending, "Dusk", 24) and ending.stop < LENGTHS["Dusk"] - 0.5 and begins(after, "Dawn", 0)
    assert shown < 0.5


@ON_BOTH_SOUND_SERVERS
def test_playback_moves_to_a_receiver_and_back_without_loss(evening, household):
    kitchen = household.add_receiver("Kitchen")
    evening.start("Big Headphones")
    evening.transfer()
    evening.hear(evening.headphones)

    evening.choose("Kitchen")
    [there] = evening.hear(kitchen)
    [here] = evening.silence(evening.headphones)
    assert begins(there, "Dawn", here.stop)
    assert kitchen.session.volumes[-1] == 0

    evening.choose("Big Headphones")
    _, back = evening.hear(evening.headphones, 2)
    wait_for(lambda: kitchen.session.torn_down, "the receiver to be let go")
    [there] = evening.heard(kitchen)
    assert 0 <= back.start - there.stop < SLIP


def test_a_receiver_left_as_its_link_comes_back_from_a_cut_lets_the_music_go_on_and_plays_it_again(evening, household):
    # Megabytes of socket buffer would only put the stall off.
    household.sandbox.run("sysctl", "net.ipv4.tcp_wmem=4096 16384 65536")
    kitchen = household.add_receiver("Kitchen", wire=True)
    evening.start("Kitchen")
    evening.transfer(at=10)
    [before] = evening.hear(kitchen)
    cut = kitchen.session
    # Past the fourth of the kernel's retransmissions, whose back-off keeps the audio silent a while after the cut.
    kitchen.wire.cut_off()
    time.sleep(3.5)
    kitchen.wire.reconnect()

    evening.choose("Big Headphones")
    evening.hear(evening.headphones)
    evening.choose("Kitchen")
    wait_for(lambda: kitchen.session is not cut and kitchen.session.playout, "a new session")

    def plays_on():
        heard = evening.listener.stretches(kitchen.session.playout.heard())
        return heard and heard[-1].length > 1 and heard

    [again] = wait_for(plays_on, "the music on the receiver again", timeout=40, interval=0.3)
    [*_, back] = evening.silence(evening.headphones)
    assert begins(before, "Dawn", 10) and begins(again, "Dawn", back.stop)


def test_playback_moves_from_one_receiver_to_another(evening, household):
    kitchen, study = household.add_receiver("Kitchen"), household.add_receiver("Study")
    evening.start("Kitchen")
    evening.transfer(at=10)
    evening.hear(kitchen)

    evening.choose("Study")
    [after] = evening.hear(study)
    [before] = evening.heard(kitchen)
    assert kitchen.session.torn_down and begins(before, "Dawn", 10)
    assert after.start == pytest.approx(before.stop, abs=SLIP)


@ON_BOTH_SOUND_SERVERS
def test_switching_while_paused_goes_on_where_the_music_stopped(evening, household):
    kitchen = household.add_receiver("Kitchen")
    app = evening.start("Big Headphones")
    evening.transfer(at=10)
    evening.hear(evening.headphones)
    evening.pause()
    [here] = evening.silence(evening.headphones)

    evening.choose("Kitchen")
    assert not evening.heard(kitchen)
    app.click("Play")
    [there] = evening.hear(kitchen)
    assert here.stop - SLIP < there.start <= here.stop

    evening.pause()
    wait_for(lambda: not kitchen.session.playout.playing, "the receiver to pause")
    evening.choose("Big Headphones")
    wait_for(lambda: kitchen.session.torn_down, "the receiver to be let go")
    assert evening.silence(evening.headphones) == [here]
    app.click("Play")
    _, back = evening.hear(evening.headphones, 2)
    assert back.start == pytest.approx(evening.heard(kitchen)[-1].stop, abs=SLIP)


def test_switching_while_paused_in_the_end_of_a_track_goes_on_with_that_track_where_it_fell_silent(evening, household):
    """The next track had gone to the application, and so had the place of its start."""
    kitchen = household.add_receiver("Kitchen")
    app = evening.start("Big Headphones")
    evening.transfer(at=86)
    evening.hear(evening.headphones, beyond=87.6)
    evening.pause()
    [here] = evening.silence(evening.headphones)

    evening.choose("Kitchen")
    app.click("Play")
    there, after = evening.hear(kitchen, 2)
    assert here.stop - SLIP < there.start <= here.stop and there.stop == pytest.approx(90, abs=EXACT)
    assert begins(after, "Dusk", 0)


@ON_BOTH_SOUND_SERVERS
def test_a_receiver_that_asks_for_a_code_plays_on_once_paired_and_does_not_ask_again(evening, household):
    television = household.add_receiver("Television", code=CODE)
    app = evening.start("Big Headphones")
    evening.transfer(at=10)
    evening.hear(evening.headphones)

    app.pick_output("Television")
    app.find("Pairing code", focused=True)
    [here] = evening.silence(evening.headphones)
    app.type(CODE)
    app.press("Return")
    [there] = evening.hear(television)
    assert here.stop - SLIP < there.start <= here.stop

    evening.restart()
    evening.transfer(at=70)
    assert evening.hear(television, 2)[-1].start == pytest.approx(70, abs=SLIP)
    assert evening.heard(evening.headphones) == [here]


def test_a_remembered_receiver_stays_free_until_spotify_plays_and_then_misses_nothing(evening, household):
    kitchen = household.add_receiver("Kitchen")
    evening.start("Kitchen")
    kitchen.session.report_volume(-12)
    wait_for(lambda: household.setting("preferredVolume") == pytest.approx(0.6), "the receiver's volume")

    app = evening.restart()
    app.process.wait_for_log("restored on standby")
    evening.phone.listed()
    assert len(kitchen.sessions) == 1
    assert evening.phone.play([track.uri for track in evening.tracks])
    [first] = evening.hear(kitchen)
    assert begins(first, "Dawn", 0)
    assert kitchen.session.volumes[-1] == pytest.approx(-12)

    assert evening.phone.seek(50_000)
    assert begins(evening.hear(kitchen, 2)[-1], "Dawn", 50)
    app.click("Next track")
    assert begins(evening.hear(kitchen, 3)[-1], "Dusk", 0)


@pytest.mark.parametrize("name, household", [*(("Big Headphones", kind) for kind in KINDS), ("Kitchen", "pulseaudio")],
                         indirect=["household"])
def test_after_the_engine_is_killed_the_next_play_is_heard(evening, household, name):
    output = household.add_receiver(name) if name == "Kitchen" else evening.headphones
    app = evening.start(name)
    evening.transfer()
    evening.hear(output)

    connection = evening.phone.listed()
    [engine] = app.engines
    os.kill(engine, signal.SIGKILL)
    wait_for(lambda: connection.ended, "the device to go")
    if name == "Kitchen":
        wait_for(lambda: not output.session.playout.playing, "the receiver to stop")
    assert evening.phone.play([evening.tracks[1].uri])
    assert begins(evening.hear(output, 2)[-1], "Dusk", 0)


def test_a_lost_receiver_is_won_back_and_plays_on_by_itself(evening, household):
    kitchen = household.add_receiver("Kitchen")
    app = evening.start("Kitchen")
    evening.transfer(at=10)
    evening.hear(kitchen)

    kitchen.refuse["SETUP stage 1"] = 503
    kitchen.hang_up()
    wait_for(lambda: kitchen.steps.count("SETUP stage 1") > 1, "an attempt that fails")
    app.find(re.compile("Reconnecting"))
    kitchen.refuse.clear()
    wait_for(lambda: kitchen.session is not kitchen.sessions[0] and kitchen.session.playout, "a new session", 40)

    def goes_on():
        return [each for each in evening.listener.stretches(kitchen.session.playout.heard()) if each.length > 1]

    [after] = wait_for(goes_on, "music", interval=0.3)
    [before] = evening.listener.stretches(kitchen.sessions[0].playout.heard())
    assert after.start == pytest.approx(before.stop, abs=SLIP)
    app.wait_for_output("Kitchen")
    assert not any(evening.headphones.pcm)


def reboot(sandbox, app, receiver):
    """Gone for two seconds, then back with the same name, identity and address."""
    mark = len(app.process.log)
    receiver.service.stop()
    # Its goodbye goes out before its connections end.
    wait_for(lambda: "browse results changed: 2" in app.process.log[mark:], "the goodbye to arrive")
    receiver.hang_up()
    time.sleep(2)
    receiver.service = receiver.mdns.publish(receiver.name, receiver.port, receiver.txt)


def unplug(sandbox, app, receiver):
    receiver.unplug()
    sandbox.run("ip", "link", "set", receiver.host.link, "down")
    time.sleep(60)
    sandbox.run("ip", "link", "set", receiver.host.link, "up")


def cut_off(sandbox, app, receiver):
    """Every packet to and from it is lost for a minute, while its link stays up and it stays listed."""
    receiver.unplug()
    sandbox.run("nft", "-f", "-", input=f"""table ip cut {{
        chain out {{ type filter hook output priority 0; ip daddr {receiver.address} drop; }}
        chain in {{ type filter hook input priority 0; ip saddr {receiver.address} drop; }}
    }}""")
    time.sleep(60)
    sandbox.run("nft", "delete", "table", "ip", "cut")


def texts(app):
    return {each.name for each in app.elements()}


@pytest.mark.parametrize("loss", [reboot, unplug, cut_off])
def test_a_member_that_comes_back_plays_again_in_step_with_its_group(evening, household, sandbox, loss):
    cinema, left, right = household.add_home_theater("Cinema", "Left", "Right")
    app = evening.start("Cinema")
    evening.transfer(at=10)
    evening.hear(cinema)
    lost = right.session

    seen = set()
    gone = threading.Thread(target=loss, args=(sandbox, app, right))
    gone.start()

    def watched():
        seen.update(texts(app))
        return not gone.is_alive()

    # Paced, as the receivers answer from threads of this process.
    wait_for(watched, "the loss to pass", timeout=90, interval=0.25)
    gone.join()
    # Cinema answered all along.
    assert not any("Cinema could not be reached" in text for text in seen), seen
    assert any(re.search(r"^Right is missing|^Right, which plays with Cinema, could not be reached", text)
               for text in seen), seen

    def rejoined():
        return right.session is not lost and right.session.playout and right.session.playout.heard_frames > RATE

    wait_for(rejoined, "Right to play with the others again", timeout=40, interval=0.1)
    # One anchor for all: they play the same music at the same moment.
    theirs, its = cinema.session.playout.runs[0], right.session.playout.runs[0]
    assert (its.start, its.due) == (theirs.start, theirs.due)
    [here] = evening.listener.stretches(right.session.playout.heard())
    assert here.track == "Dawn"
    app.wait_for_output("Cinema")
    assert not app.shown(re.compile("missing"))


def test_a_group_larger_than_the_engine_takes_plays_without_the_last_and_says_so(evening, household):
    rooms = [f"Room {number}" for number in range(1, 10)]
    cinema, *members = household.add_home_theater("Cinema", *rooms)
    app = evening.start("Cinema")
    app.find("Room 9 is left out: Larkmoor plays to Cinema and at most 8 of its receivers.")
    evening.transfer()
    evening.hear(cinema)
    for member in members[:8]:
        evening.hear(member)
    assert not members[8].sessions
    assert "could not select the AirPlay receiver" not in app.process.log
    assert "leaving out Room 9" in app.process.log


def test_a_member_that_refuses_to_start_is_named_as_such_and_the_others_play_on(evening, household):
    cinema, left, right = household.add_home_theater("Cinema", "Left", "Right")
    right.refuse["SETRATEANCHORTIME"] = 500
    app = evening.start("Cinema")
    evening.transfer(at=10)
    # It answers all along: it is not missing, and does not play again by coming back.
    app.find("Right refused to start playing; Cinema plays on without it.", timeout=40)
    wait_for(lambda: right.session.torn_down, "the refusing member's teardown")
    [before] = evening.hear(cinema)
    # Long enough for any regrouping to have begun, which would start the others anew.
    [theirs] = evening.hear(cinema, beyond=before.stop + 3)
    [its] = evening.hear(left, beyond=before.stop + 3)
    assert theirs.start == its.start == pytest.approx(10, abs=SLIP)
    # One anchor for both: they play the same music at the same moment.
    assert len(cinema.session.playout.runs) == len(left.session.playout.runs) == 1
    ours, other = cinema.session.playout.runs[0], left.session.playout.runs[0]
    assert (ours.start, ours.due) == (other.start, other.due)
    # Nobody was started anew, and nothing was played to the one that refused.
    assert [len(each.sessions) for each in (cinema, left, right)] == [1, 1, 1]
    assert not right.session.playout or not right.session.playout.runs
    app.wait_for_output("Cinema")
    app.find("Pause")
    assert not app.shown(re.compile("missing|could not be reached|Reconnecting"))
    assert "could not select the AirPlay receiver" not in app.process.log


def test_a_leader_that_refuses_to_start_fails_its_group_which_is_tried_again_and_plays_in_step(evening, household):
    cinema, left, right = household.add_home_theater("Cinema", "Left", "Right")
    cinema.refuse["SETRATEANCHORTIME"] = 500
    app = evening.start("Cinema")
    evening.transfer(at=10)
    # The others keep to its clock, and it is the one that was chosen: they do not play on without it.
    app.find(re.compile(r"^Cinema refused to start playing\. Trying again \(1 of 5\)\."), timeout=40)
    # Taking a connection proves nothing of a receiver that refuses once it is asked to play: the attempts count on.
    app.find(re.compile(r"^Cinema refused to start playing\. Trying again \(2 of 5\)\."), timeout=40)
    assert not app.shown(re.compile("could not be reached|missing|plays on without"))
    assert "no member of this group" not in app.process.log
    assert all(len(each.sessions) >= 2 and each.sessions[0].torn_down for each in (cinema, left, right))
    assert not any(session.playout.runs for session in cinema.sessions if session.playout)

    cinema.refuse.pop("SETRATEANCHORTIME")
    app.wait_for_output("Cinema")
    wait_for(lambda: all(each.session.playout and each.session.playout.heard_frames > RATE
                         for each in (cinema, left, right)), "the group to play again", timeout=40)
    # One anchor for all: they play the same music at the same moment.
    runs = [run for each in (cinema, left, right) for run in each.session.playout.runs]
    assert len(runs) == 3
    assert on_one_timeline(runs), runs
    [heard] = evening.listener.stretches(cinema.session.playout.heard())
    assert heard.track == "Dawn"
    assert not app.shown(re.compile("refused"))


def test_a_lone_receiver_that_refuses_to_start_is_named_as_such_tried_again_and_given_up(evening, household):
    kitchen = household.add_receiver("Kitchen")
    kitchen.refuse["SETRATEANCHORTIME"] = 500
    app = evening.start("Kitchen")
    evening.transfer(at=10)
    app.find(re.compile(r"^Kitchen refused to start playing\. Trying again \(1 of 5\)\."), timeout=40)
    # Each new connection that it takes and then refuses to play on counts on.
    app.find(re.compile(r"^Kitchen refused to start playing\. Larkmoor tried 5 times and has stopped\."), timeout=150)
    assert not app.shown(re.compile("could not be reached"))
    assert len(kitchen.sessions) == 6 and all(session.torn_down for session in kitchen.sessions)
    assert not any(session.playout.runs for session in kitchen.sessions if session.playout)


def test_a_receiver_renamed_while_it_plays_is_named_anew(evening, household):
    kitchen = household.add_receiver("Kitchen")
    app = evening.start("Kitchen")
    evening.transfer(at=10)
    evening.hear(kitchen)
    playing = kitchen.session

    kitchen.service.stop()
    kitchen.service = kitchen.mdns.publish("Pantry", kitchen.port)
    app.wait_for_output("Pantry")
    assert kitchen.session is playing and playing.playout.playing
    wait_for(lambda: household.remembered_output == "Pantry", "the new name to be remembered")
    app.click(re.compile("Choose an output"))
    app.find(re.compile("^Pantry, "))
    assert not app.shown(re.compile("Kitchen"))


def test_a_receiver_on_another_port_is_told_apart_from_an_unreachable_one(household):
    household.add_receiver("Kitchen", port=7001)
    app = household.launch_signed_in()
    app.pick_output("Kitchen")
    app.find(re.compile("^Kitchen cannot be used — it does not take AirPlay on port 7000"))
    message = app.shown(re.compile("^Kitchen cannot be used"))
    assert "Trying again" not in message.name and "firewall" not in message.name
    assert not app.shown("Reconnecting…")
    assert "Kitchen announces port 7001 and refuses port 7000" in app.process.log


@ON_BOTH_SOUND_SERVERS
def test_unplugged_headphones_play_on_when_they_return_and_nothing_stands_in(evening, household):
    app = evening.start("Big Headphones")
    evening.transfer()
    evening.hear(evening.headphones)

    evening.headphones.process.stop()
    household.sound.remove_sink("headphones")
    app.find(re.compile("Reconnecting"))
    household.sound.add_sink("headphones", "Big Headphones")
    evening.headphones = household.sound.record("headphones")
    evening.hear(evening.headphones)
    app.wait_for_output("Big Headphones")


@ON_BOTH_SOUND_SERVERS
def test_a_restart_remembers_output_and_volume_and_signing_out_ends_the_music(evening, household):
    app = evening.start("Big Headphones")
    app.click("Larkmoor volume", across=0.75)
    level = wait_for(lambda: (stored := household.setting("preferredVolume")) < 1 and stored, "the lower volume")
    evening.listener = Listener(evening.music, gain=10 ** ((level - 1) * 30 / 20))

    app = evening.restart()
    app.wait_for_output("Big Headphones")
    evening.transfer(at=20)
    [heard] = evening.hear(evening.headphones)
    assert begins(heard, "Dawn", 20)

    app.open_settings("Spotify")
    app.click("Sign Out")
    wait_for(lambda: not any(household.credentials.glob("*")), "the credentials to go")
    assert len(evening.silence(evening.headphones)) == 1
    app.find("Not signed in")
