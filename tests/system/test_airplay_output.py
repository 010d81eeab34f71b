"""Spotify to AirPlay through `corvane serve`: what the receivers hear as the listener gives commands."""

import concurrent.futures
import math
import socket
import sys
import time

import numpy
import pytest

from harness import wait_for
from harness.engine import Engine
from peers.airplay.alac import FRAME_BYTES, PACKET_BYTES, PACKET_FRAMES, RATE, without_silent_packets
from peers.airplay.playout import on_one_timeline

# The sender keeps two seconds in flight, in whole packets.
IN_FLIGHT = 250 * PACKET_FRAMES


class Listener:
    """A signed-in engine, and the exact samples that its player makes of one track."""

    def __init__(self, sandbox, spotify, seconds, launcher=()):
        spotify.accounts.store_credentials(sandbox.folder("cache"))
        self.engine = Engine(sandbox, launcher=launcher)
        self.control, self.local = self.engine.connect(), self.engine.connect_audio()
        self.phone = spotify.connect
        self.track = spotify.catalogue.add(seconds=seconds)
        self.phone.transfer([self.track.uri], paused=True)
        self.control.expect("player.paused")
        self.do("play")
        samples = self.local.frames(len(self.track.pcm()))
        assert numpy.abs(samples.astype(int) - self.track.pcm()).max() <= 1
        self.control.expect("player.stopped")
        self.music = samples.tobytes()
        self.do("set_volume", volume=0.5)

    def do(self, name, /, **payload):
        assert self.control.command(name, **payload)["type"] == "engine.ack"

    def select(self, receiver, **options):
        self.do("select_output", kind="airplay", host=receiver.address, name="Den", **options)
        self.control.expect("output.changed", kind="airplay", name="Den")
        return receiver.session.playout

    def play(self):
        assert self.phone.play([self.track.uri])
        self.control.expect("player.playing")

    def pause(self, playout):
        """Returns the frame of the track at which the receiver stopped."""
        self.do("pause")
        self.control.expect("player.paused")
        wait_for(lambda: not playout.playing, "the receiver to pause")
        return self.span(playout.heard_runs()[-1]).stop

    def span(self, pcm):
        """The frames of the track that `pcm` is an unbroken copy of."""
        pcm = without_silent_packets(pcm)
        start = self.music.find(pcm)
        assert pcm and start >= 0, "this is no unbroken stretch of the track"
        return range(start // FRAME_BYTES, (start + len(pcm)) // FRAME_BYTES)


@pytest.fixture
def listener(sandbox, spotify):
    return Listener(sandbox, spotify, seconds=30)


def wait_until_settled(playout, runs=1):
    """Until that run has been audible for a moment, with all the audio in flight that there may be."""
    def settled():
        heard = len(playout.runs) == runs and playout.runs[-1].position(time.time())
        return heard > playout.runs[-1].start + RATE // 4 and playout.received_frames - heard > 0.9 * IN_FLIGHT

    wait_for(lambda: playout.playing and settled(), f"run {runs} to be heard")


def test_a_home_theater_plays_the_track_bit_for_bit_once_released(sandbox, spotify, speakers):
    listener = Listener(sandbox, spotify, seconds=3)
    leader, *members = theater = speakers.add_home_theater(2)
    playout = listener.select(leader, hold=True, members=[member.address for member in members])
    listener.play()
    wait_for(lambda: playout.received_frames - sum(playout.flushes[-1:]) == IN_FLIGHT, "the receivers to be filled")
    assert not playout.runs

    listener.do("release_output")
    listener.control.expect("player.stopped")
    listener.do("select_output", kind="local")
    # The track ends the context, so silence makes up what it leaves of its last packet.
    padded = listener.music + bytes(-len(listener.music) % PACKET_BYTES)
    assert len(padded) > len(listener.music)
    for receiver in theater:
        session = receiver.session
        wait_for(lambda: session.audio_ended, "the last audio to be read")
        [run] = session.playout.runs
        assert (run.due, run.ended_by) == (playout.runs[0].due, "teardown")
        heard = without_silent_packets(session.playout.heard())
        assert heard == padded, f"heard {len(heard) // FRAME_BYTES} of {len(listener.music) // FRAME_BYTES} frames"


def test_pausing_loses_nothing_and_seeking_leaves_nothing_behind(listener, speakers):
    playout = listener.select(speakers.add())
    listener.play()
    wait_until_settled(playout)
    flushes = len(playout.flushes)

    listener.pause(playout)
    sent_by_the_pause = playout.received_frames
    listener.do("play")
    wait_until_settled(playout, runs=2)
    first, second = playout.runs
    assert first.ended_by == "pause" and first.start < second.start <= first.end
    wait_for(lambda: playout.received_frames > sent_by_the_pause + RATE // 2, "audio decoded after the pause")
    assert listener.span(playout.received()[first.start * FRAME_BYTES:]).start == 0

    listener.do("seek", position_ms=15_000)
    wait_until_settled(playout, runs=3)
    assert second.ended_by == "flush" and playout.flushes[flushes:] == [playout.runs[2].start]
    assert listener.span(playout.heard_runs()[2]).start == 15 * RATE

    listener.pause(playout)
    listener.do("seek", position_ms=8_000)
    wait_for(lambda: len(playout.flushes) == flushes + 2, "the flush")
    assert not playout.playing
    listener.do("play")
    wait_until_settled(playout, runs=4)
    assert listener.span(playout.heard_runs()[3]).start == 8 * RATE


def test_a_seek_and_a_new_track_are_heard_from_their_start_while_the_application_is_away(listener, speakers):
    playout = listener.select(speakers.add())
    listener.play()
    wait_until_settled(playout)
    listener.control.close()
    listener.engine.process.wait_for_log("control client disconnected")

    assert listener.phone.seek(15_000)
    wait_until_settled(playout, runs=2)
    assert listener.phone.play([listener.track.uri])
    wait_until_settled(playout, runs=3)
    assert [listener.span(run).start for run in playout.heard_runs()] == [0, 15 * RATE, 0]


def test_leaving_while_paused_takes_playback_back_to_what_was_heard(listener, speakers):
    receiver = speakers.add()
    playout = listener.select(receiver)
    listener.play()
    wait_until_settled(playout)
    stopped_at = listener.pause(playout)

    listener.do("select_output", kind="local")
    position_ms = listener.control.expect("player.seeked")["position_ms"]
    wait_for(lambda: receiver.session.torn_down, "the teardown")
    # Without the rewind it would be more than two seconds on. Silence that filled in for late audio counts too.
    assert position_ms / 1000 == pytest.approx(stopped_at / RATE, abs=1)
    listener.do("play")
    assert listener.span(listener.local.frames(RATE).tobytes()).start == position_ms * RATE // 1000


def test_leaving_while_playing_lets_the_receiver_finish_what_it_has(listener, speakers):
    playout = listener.select(speakers.add())
    listener.play()
    wait_until_settled(playout)
    listener.do("select_output", kind="local")

    local = listener.span(listener.local.frames(RATE).tobytes())
    assert 0 <= local.start - listener.span(playout.heard()).stop < RATE // 2


@pytest.mark.parametrize("fail", [lambda receiver: receiver.close(), lambda receiver: receiver.taking_audio.clear()],
                         ids=["dies", "stalls"])
def test_a_lost_receiver_pauses_playback_which_then_goes_on_elsewhere(sandbox, listener, speakers, fail):
    # Megabytes of socket buffer would only put the stall off.
    sandbox.run("sysctl", "net.ipv4.tcp_wmem=4096 16384 65536")
    receiver = speakers.add()
    playout = listener.select(receiver)
    listener.play()
    wait_until_settled(playout)

    fail(receiver)
    listener.control.expect("output.failed", cause="unreachable", reason="stream_ended")
    listener.phone.state(paused=True)
    listener.do("select_output", kind="local")
    listener.do("play")
    assert listener.span(listener.local.frames(RATE).tobytes())


def test_a_lost_receiver_and_the_pause_it_caused_reach_the_next_client_when_its_own_has_gone(listener, speakers):
    receiver = speakers.add()
    playout = listener.select(receiver)
    listener.play()
    wait_until_settled(playout)

    # The engine can still read from this client, but nothing that it writes arrives.
    listener.control.socket.shutdown(socket.SHUT_RD)
    receiver.close()
    listener.engine.process.wait_for_log("airplay stream ended")
    control = listener.engine.connect()
    control.expect("output.failed", cause="unreachable", reason="stream_ended")
    control.expect("player.paused")


def test_a_receiver_is_kept_alive_and_its_status_read_at_every_fifth_keep_alive(sandbox, speakers):
    # The receiver holds the sender to the period and to the reads; here they run for six periods.
    engine = Engine(sandbox, session=False)
    receiver = speakers.add()
    engine.connect().command("select_output", kind="airplay", host=receiver.address)
    engine.process.wait_for_log(f"airplay: {receiver.address} statusFlags 0x4\n")
    receiver.status_flags = 0x40C
    engine.process.wait_for_log(f"airplay: {receiver.address} statusFlags 0x40C\n", timeout=30)
    assert receiver.steps.count("POST /feedback") == 6
    assert receiver.steps.count("GET /info") == 2


def test_volume_goes_both_ways(sandbox, speakers):
    control = Engine(sandbox, session=False).connect()
    leader, member = speakers.add_home_theater(1)
    control.command("select_output", kind="airplay", host=leader.address, members=[member.address])
    for level in (1, 0, 0.5):
        control.command("set_volume", volume=level)
    assert (leader.session.volumes, member.session.volumes) == ([], [-144, 0, -144, -15])

    # Neither the leader's own level nor an echo of ours is news.
    leader.session.report_volume(-3)
    member.session.report_volume(-15.1)
    member.session.report_volume(-22.5)
    assert control.expect("output.volume_changed") == {"volume": 0.25}

    control.command("select_output", kind="airplay", host=leader.address)
    assert leader.session.volumes == [-22.5]
    leader.tamper["SET_PARAMETER"] = lambda _: leader.hang_up()
    assert control.command("set_volume", volume=1)["payload"]["code"] == "airplay_volume_failed"


def test_a_flood_of_volume_reports_reaches_the_application_as_a_few_that_end_on_the_last(sandbox, speakers):
    engine = Engine(sandbox, session=False)
    control = engine.connect()
    receiver = speakers.add()
    control.command("select_output", kind="airplay", host=receiver.address)
    control.command("set_volume", volume=0.5)
    lines = engine.process.log.count("\n")

    # None of the levels before the last is the last one's.
    levels = [-20 - n % 9 for n in range(19_999)] + [-7.5]
    with concurrent.futures.ThreadPoolExecutor(1) as receiver_side:
        flood = receiver_side.submit(receiver.session.flood_volume, levels)
        engine.process.wait_for_log("receiver reports")
        asked = time.monotonic()
        assert control.command("release_output")["type"] == "engine.ack"
        assert time.monotonic() - asked < 1
        flood.result()

    control.expect("output.volume_changed", volume=0.75)
    assert len([event for event in control.history if event["type"] == "output.volume_changed"]) < 100
    assert engine.process.log.count("\n") - lines < 1000


def heard_spans(listener, receiver):
    """The stretches of the track that the receiver played, in every session and run, in order."""
    runs = [pcm for session in receiver.sessions for pcm in session.playout.heard_runs()]
    return [listener.span(pcm) for pcm in runs if without_silent_packets(pcm)]


@pytest.mark.parametrize("outage", [3, 30])
def test_a_receiver_cut_off_plays_on_from_where_it_fell_silent(sandbox, spotify, speakers, outage):
    listener = Listener(sandbox, spotify, seconds=60)
    receiver = speakers.add(wire=True)
    playout = listener.select(receiver)
    listener.play()
    wait_until_settled(playout)
    receiver.wire.cut_off()
    time.sleep(outage)
    receiver.wire.reconnect()
    silent_from = playout.received_frames

    # A short outage the stream may ride out; after a long one the engine gives the receiver up, and the
    # application chooses it again once it is back.
    def outcome():
        if "airplay stream ended" in listener.engine.process.log:
            return "given up"
        return playout.reached > silent_from + RATE and "ridden out"

    if wait_for(outcome, "the stream to go on or to be given up", timeout=30) == "given up":
        listener.control.expect("output.failed", cause="unreachable", reason="stream_ended")
        listener.phone.state(paused=True)
        replay = listener.select(receiver)
        listener.do("play")
        wait_until_settled(replay)
    spans = heard_spans(listener, receiver)
    for before, after in zip(spans, spans[1:]):
        assert abs(after.start - before.stop) < RATE // 2, \
            f"fell silent at {before.stop / RATE:.2f} s, went on at {after.start / RATE:.2f} s"


def test_a_receiver_cut_off_for_seconds_takes_audio_again_soon_after_its_link_is_back(sandbox, spotify, speakers):
    # Megabytes of socket buffer would hide how long the audio connection keeps waiting.
    sandbox.run("sysctl", "net.ipv4.tcp_wmem=4096 16384 65536")
    listener = Listener(sandbox, spotify, seconds=60)
    receiver = speakers.add(wire=True)
    playout = listener.select(receiver)
    listener.play()
    wait_until_settled(playout)
    # Past the kernel's fourth retransmission, after which it would wait more than three seconds for the next.
    receiver.wire.cut_off()
    time.sleep(3.5)
    received = playout.received_frames
    receiver.wire.reconnect()
    back = time.monotonic()

    wait_for(lambda: playout.received_frames > received, "audio after the cut")
    waited = time.monotonic() - back
    assert waited < 2, f"audio came again {waited:.1f} s after the link"
    wait_for(lambda: playout.playing and playout.reached > received + RATE, "the receiver to play on")
    assert "airplay stream ended" not in listener.engine.process.log


def test_a_member_lost_leaves_the_others_kept_alive_until_they_are_torn_down(sandbox, spotify, speakers):
    listener = Listener(sandbox, spotify, seconds=60)
    leader, *members = theater = speakers.add_home_theater(2, wire=True)
    playout = listener.select(leader, members=[member.address for member in members])
    listener.play()
    wait_until_settled(playout)

    members[0].wire.cut_off()
    listener.control.expect("output.failed", cause="unreachable", reason="stream_ended")
    answering = [receiver for receiver in theater if receiver is not members[0]]
    wait_for(lambda: all(receiver.session.torn_down for receiver in answering), "the teardowns")


@pytest.mark.parametrize("burners", [0, 4], ids=["quiet", "loaded"])
def test_a_jittery_link_never_runs_the_receiver_dry(sandbox, spotify, speakers, burners):
    # Under load the engine shares two processors with the burners, which leaves the rest of the machine alone.
    pinned = ("taskset", "--cpu-list", "0,1") if burners else ()
    listener = Listener(sandbox, spotify, seconds=60, launcher=pinned)
    receiver = speakers.add(wire=True)
    receiver.wire.set(delay=0.05, jitter=0.05)
    for _ in range(burners):
        sandbox.start(*pinned, sys.executable, "-c", "while True: pass", name="burner")
    playout = listener.select(receiver)
    listener.play()
    wait_for(lambda: playout.playing and time.time() >= playout.runs[0].due, "the receiver to play")

    # Sampled, as the receiver's own buffer would be watched: it is not something to wait for.
    driest, end = math.inf, time.monotonic() + 40
    while time.monotonic() < end:
        driest = min(driest, playout.buffered())
        time.sleep(0.1)
    assert driest > 0, f"ran dry by {-driest / RATE:.2f} s"
    assert len(playout.runs) == 1, "the timeline started again"


def test_a_slow_answer_to_an_anchor_keeps_the_other_receivers_waiting_for_nothing(sandbox, spotify, speakers):
    listener = Listener(sandbox, spotify, seconds=6)
    theater = speakers.add_home_theater(2)
    leader, first, _ = theater
    for slow in leader, first:
        slow.tamper["SETRATEANCHORTIME"] = lambda _: time.sleep(0.6)
    playout = listener.select(leader, members=[member.address for member in theater[1:]])
    listener.play()
    wait_until_settled(playout)
    starts = {receiver.session.playout.runs[0].due for receiver in theater}
    assert len(starts) == 1, starts


def wait_until_all_settled(speakers, theater):
    """Fails at the first violation rather than waiting for a theater that can no longer play."""
    for receiver in theater:
        wait_for(lambda: speakers.violations or receiver.session.playout.playing, "every receiver to play")
        assert not speakers.violations, "\n".join(speakers.violations)
        wait_until_settled(receiver.session.playout)


def test_a_home_theater_of_nine_plays_on_one_anchor_with_no_link_slow(sandbox, spotify, speakers):
    listener = Listener(sandbox, spotify, seconds=20)
    leader, *members = theater = speakers.add_home_theater(8)
    playout = listener.select(leader, hold=True, members=[member.address for member in members])
    listener.play()
    wait_for(lambda: playout.received_frames >= IN_FLIGHT, "the receivers to be filled")
    listener.do("release_output")
    wait_until_all_settled(speakers, theater)
    assert len({receiver.session.playout.runs[0].due for receiver in theater}) == 1


def refuse_the_first_anchor(receiver):
    receiver.refuse["SETRATEANCHORTIME"] = 500

    def once(_reply):
        receiver.refuse.pop("SETRATEANCHORTIME", None)

    receiver.tamper["SETRATEANCHORTIME"] = once


def refuse_every_anchor(receiver):
    receiver.refuse["SETRATEANCHORTIME"] = 500


@pytest.mark.parametrize("refuse", [refuse_the_first_anchor, refuse_every_anchor], ids=["once", "always"])
def test_a_member_that_refuses_an_anchor_leaves_the_others_playing_on_one_timeline(sandbox, spotify, speakers,
                                                                                    refuse):
    listener = Listener(sandbox, spotify, seconds=30)
    leader, refusing, other = theater = speakers.add_home_theater(2)
    refuse(refusing)
    listener.select(leader, members=[refusing.address, other.address])
    listener.play()
    playing = theater if refuse is refuse_the_first_anchor else [leader, other]
    wait_until_all_settled(speakers, playing)

    # Each heard frame is due at the same moment on every receiver that plays it.
    runs = [run for receiver in playing for run in receiver.session.playout.runs]
    assert on_one_timeline(runs), [run.timeline for run in runs]
    assert all(len(receiver.session.playout.runs) == 1 for receiver in playing)
    if refuse is refuse_every_anchor:
        listener.control.expect("output.member_lost", host=refusing.address)
        wait_for(lambda: refusing.session.torn_down, "the refusing member's teardown")
        assert not refusing.session.playout.runs
    assert "output.failed" not in [event["type"] for event in listener.control.history]


@pytest.mark.parametrize("refuse", [refuse_the_first_anchor, refuse_every_anchor], ids=["once", "always"])
def test_a_leader_that_refuses_an_anchor_is_never_left_out_of_its_group(sandbox, spotify, speakers, refuse):
    listener = Listener(sandbox, spotify, seconds=30)
    leader, *members = theater = speakers.add_home_theater(2)
    refuse(leader)
    listener.select(leader, members=[member.address for member in members])
    listener.play()
    if refuse is refuse_the_first_anchor:
        wait_until_all_settled(speakers, theater)
        runs = [run for receiver in theater for run in receiver.session.playout.runs]
        assert on_one_timeline(runs), [run.timeline for run in runs]
        assert "output.failed" not in [event["type"] for event in listener.control.history]
    else:
        # The others keep to its clock: without it they would play on a timeline that nobody keeps.
        listener.control.expect("output.failed", cause="refused_to_start")
        assert all(receiver.session.torn_down for receiver in theater)
        assert not leader.session.playout.runs
        assert not any(member.session.playout.playing for member in members)
    assert "output.member_lost" not in [event["type"] for event in listener.control.history]


@pytest.mark.parametrize("group, refuse", [(0, refuse_the_first_anchor), (0, refuse_every_anchor),
                                           (2, refuse_every_anchor)],
                         ids=["alone_once", "alone_always", "all_of_a_group_always"])
def test_a_start_that_every_receiver_refuses_is_tried_again_and_the_third_refusal_fails_the_output(
        sandbox, spotify, speakers, group, refuse):
    listener = Listener(sandbox, spotify, seconds=30)
    leader, *members = everyone = speakers.add_home_theater(group) if group else [speakers.add()]
    for receiver in everyone:
        refuse(receiver)
    listener.select(leader, members=[member.address for member in members])
    listener.play()
    if refuse is refuse_the_first_anchor:
        wait_until_all_settled(speakers, everyone)
        assert "output.failed" not in [event["type"] for event in listener.control.history]
        return
    assert listener.control.expect("output.failed")["cause"] == "refused_to_start"
    wait_for(lambda: all(receiver.session.torn_down for receiver in everyone), "the teardowns")
    assert not any(receiver.session.playout.runs for receiver in everyone)
    assert all(receiver.steps.count("SETRATEANCHORTIME") == 3 for receiver in everyone)
    assert "output.member_lost" not in [event["type"] for event in listener.control.history]


def test_a_receiver_whose_link_fails_at_the_start_is_given_up_as_unreachable_not_as_refusing(sandbox, spotify,
                                                                                               speakers):
    listener = Listener(sandbox, spotify, seconds=30)
    receiver = speakers.add()
    receiver.tamper["SETRATEANCHORTIME"] = lambda _reply: receiver.hang_up()
    listener.select(receiver)
    listener.play()
    assert listener.control.expect("output.failed")["cause"] == "unreachable"
    assert "refused to start" not in listener.engine.process.log
