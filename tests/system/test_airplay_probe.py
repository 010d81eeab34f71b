"""`corvane airplay-probe` against stand-in receivers: what they hear, and when."""

import math
import re
import signal
import struct
import time

import pytest

from harness import wait_for
from harness.engine import CORVANE
from harness.ptp import ForgedClocks, sync
from peers.airplay.alac import FRAME_BYTES, PACKET_BYTES, PACKET_FRAMES, RATE, without_silent_packets


def tone(packets, pitch=440.0, marks=False):
    pcm, phase = bytearray(), 0.0
    for frame in range(packets * PACKET_FRAMES):
        sample = 0 if marks and frame % 11025 < 2205 else int(math.sin(phase) * 9830.1)
        pcm += struct.pack("<hh", sample, sample)
        phase += 2 * math.pi * pitch / RATE
        if phase > 2 * math.pi:
            phase -= 2 * math.pi
    return bytes(pcm)


@pytest.fixture
def speakers(speakers):
    # The probe reads the status flags for its own report too.
    speakers.polled = True
    return speakers


def packets_in(seconds):
    return seconds * RATE // PACKET_FRAMES


def probe(sandbox, receiver, *options):
    """Returns the log of a run that ended well."""
    process = sandbox.start(CORVANE, "airplay-probe", "--host", receiver.address, *options)
    assert process.wait(60) == 0
    wait_for(lambda: receiver.session.audio_ended, "the last audio to be read")
    return process.log


def counter(log, name):
    return int(re.findall(rf" {name}=(\d+)", log)[-1])


def test_the_tone_is_heard_bit_for_bit_on_the_receivers_clock(sandbox, speakers):
    receiver = speakers.add()
    log = probe(sandbox, receiver, "--seconds", 3, "--pitch", 997, "--volume", -12.5)

    session = receiver.session
    heard = session.playout.heard()
    assert without_silent_packets(heard) == tone(packets_in(3), 997)
    assert len(heard) == (packets_in(3) + counter(log, "underruns")) * PACKET_BYTES
    [run] = session.playout.runs
    assert (run.start, run.ended_by) == (0, "teardown")
    # A busy machine can only eat into the lead.
    assert run.due - run.asked < 0.201
    assert session.volumes == [-12.5] and session.setup["name"] == "Larkmoor probe"
    assert receiver.steps[:7] == ["pair-setup M1", "pair-setup M3", "SETUP stage 1", "SETPEERS", "SETUP stage 2",
                                  "RECORD", "SET_PARAMETER"]
    assert "POST /feedback" in receiver.steps
    assert f"anchoring to {receiver.clock_id:016x} (ReceiversOwn)" in log
    assert re.search(r"(?m)^receivers=1 playing .* anchors=1 .* ptp_late=[\d.]+/[\d.]+ms running=true$", log)


def test_a_pause_resumes_at_the_frame_that_was_being_heard(sandbox, speakers):
    receiver = speakers.add()
    log = probe(sandbox, receiver, "--seconds", 6, "--pause-at", 1, "--pause-for", 1, "--marks")

    playout = receiver.session.playout
    before, after = playout.runs
    [asked] = re.findall(r"pause asked at ([\d.]+)", log)
    assert before.ended_by == "pause" and not playout.flushes
    assert before.position(float(asked) - 0.15) <= after.start <= before.end
    assert after.due - after.asked < 0.101
    assert without_silent_packets(playout.received()) == without_silent_packets(tone(packets_in(6), marks=True))


def test_a_skip_flushes_the_old_tone_and_starts_at_the_first_frame_of_the_new(sandbox, speakers):
    receiver = speakers.add()
    log = probe(sandbox, receiver, "--seconds", 9, "--skip-every", 1.5)

    playout = receiver.session.playout
    assert len(playout.flushes) == log.count("skip asked at") >= 2
    assert [run.start for run in playout.runs] == [0, *playout.flushes][:len(playout.runs)]
    for number, heard in enumerate(playout.heard_runs()[:3]):
        heard = without_silent_packets(heard)[:20 * PACKET_BYTES]
        assert heard == tone(20, 440 * 0.7 if number % 2 else 440)


def test_a_sender_that_fell_behind_starts_again_and_skips_nothing(sandbox, speakers):
    receiver = speakers.add()
    # Stopped, the sender can keep no time.
    receiver.keep_alive = False
    process = sandbox.start(CORVANE, "airplay-probe", "--host", receiver.address, "--seconds", 3600)
    process.wait_for_log("streaming to")
    playout = receiver.session.playout
    wait_for(lambda: playout.heard_frames, "playback")
    process.send_signal(signal.SIGSTOP)
    wait_for(lambda: playout.runs[0].position(time.time()) > playout.received_frames + RATE // 2, "the audio to run out")
    process.send_signal(signal.SIGCONT)

    wait_for(lambda: len(playout.runs) > 1 and playout.heard_frames > playout.runs[1].start + RATE // 4, "the restart")
    assert playout.runs[1].start == playout.flushes[0] and "behind the receivers" in process.log
    heard = without_silent_packets(playout.heard())
    assert heard == tone(len(heard) // PACKET_BYTES + 1)[:len(heard)]


def test_pulses_are_reported_for_when_the_receiver_plays_them(sandbox, speakers):
    receiver = speakers.add()
    log = probe(sandbox, receiver, "--seconds", 4, "--pulse")

    playout = receiver.session.playout
    [run] = playout.runs
    reports = re.findall(r"pulse (\d+) due at ([\d.]+)", log)
    assert [number for number, _ in reports] == ["0", "1"]
    for number, due in reports:
        frame = (125 + 250 * int(number)) * PACKET_FRAMES
        # Clock messages that wait for a busy machine make the report late, by less than the anchor's lead.
        assert float(due) == pytest.approx(run.due + frame / RATE, abs=0.15)
    heard = playout.heard()
    assert without_silent_packets(heard) == 2 * tone(38)
    assert heard.index(tone(1)) >= 125 * PACKET_FRAMES * FRAME_BYTES


def test_a_pulse_that_is_missed_does_not_block_the_later_ones(sandbox, speakers):
    receiver = speakers.add()
    # The reply to the anchor comes only after the first pulse has been played.
    receiver.tamper["SETRATEANCHORTIME"] = lambda reply: wait_for(
        lambda: receiver.session.playout.heard_frames > 150 * PACKET_FRAMES, "the first pulse") and reply
    process = sandbox.start(CORVANE, "airplay-probe", "--host", receiver.address, "--pulse", "--seconds", 60)
    assert process.wait_for_log(r"pulse (\d+) due")[1] != "0"


def test_a_home_theater_plays_on_all_its_members(sandbox, speakers):
    leader, *members = theater = speakers.add_home_theater(2)
    order = []
    for receiver in theater:
        receiver.tamper["TEARDOWN"] = lambda _, receiver=receiver: order.append(receiver)
    probe(sandbox, leader, "--seconds", 1, *(word for member in members for word in ("--member", member.address)))

    for receiver in theater:
        session = receiver.session
        wait_for(lambda: session.audio_ended, "the last audio to be read")
        assert without_silent_packets(session.playout.heard()) == tone(packets_in(1))
        assert session.playout.runs[0].due == leader.session.playout.runs[0].due
        assert session.setup["groupUUID"] == leader.session.setup["groupUUID"]
        assert session.volumes == ([] if receiver is leader else [-20])
        assert ("timingPeerList" in session.setup) == ("SETPEERS" in receiver.steps) == (receiver is leader)
    assert order == theater[::-1]


def test_members_of_a_mere_group_are_left_alone(sandbox, speakers):
    receiver, neighbour = speakers.add(), speakers.add(clock=False)
    log = probe(sandbox, receiver, "--seconds", 0, "--member", neighbour.address)
    assert "is no home theater" in log and not neighbour.steps and receiver.session.volumes == [-20]


@pytest.mark.parametrize("announced, reason", [(lambda own: own - 2**64, "ReceiversOwn"), (lambda _: 7, "Grandmaster")],
                         ids=["negative", "unheard"])
def test_the_clock_is_found_whatever_the_receiver_calls_it(sandbox, speakers, announced, reason):
    receiver = speakers.add()
    receiver.clock_id = announced(receiver.clock_id)
    receiver.refuse["SETPEERS"] = 500
    log = probe(sandbox, receiver, "--seconds", 1)
    assert f"({reason})" in log and receiver.session.playout.runs


def the_receivers_clock_half_a_minute_ahead(receiver):
    return lambda sequence: [sync(receiver.clock_id, sequence, time.time() + 30)]


def sixteen_clocks(usable):
    def forge(_receiver):
        return lambda sequence: [sync(0x0200000000000000 + number, sequence, time.time() if usable else None)
                                 for number in range(16)]

    forge.__name__ = f"sixteen_{'usable' if usable else 'unusable'}_clocks"
    return forge


@pytest.mark.parametrize("forge", [the_receivers_clock_half_a_minute_ahead, sixteen_clocks(False),
                                   sixteen_clocks(True)], ids=lambda forge: forge.__name__)
def test_clocks_forged_by_another_host_are_not_heard(sandbox, speakers, forge):
    receiver = speakers.add()
    ForgedClocks(sandbox, sandbox.add_host(), forge(receiver))
    log = probe(sandbox, receiver, "--seconds", 1)
    assert f"anchoring to {receiver.clock_id:016x} (ReceiversOwn)" in log
    assert without_silent_packets(receiver.session.playout.heard()) == tone(packets_in(1))


@pytest.mark.parametrize("option, value", [("--seconds", 2**60), ("--pause-at", -1), ("--skip-every", "nan")])
def test_an_impossible_time_is_refused_before_connecting(sandbox, option, value):
    result = sandbox.run(CORVANE, "airplay-probe", "--host", "127.0.0.1", f"{option}={value}", check=False)
    assert result.returncode != 0 and option in result.stderr and "connecting" not in result.stderr
