"""Whatever a receiver or the machine does wrong, the application learns the cause and the engine goes on."""

import contextlib
import pathlib
import socket

import pytest

from harness import wait_for
from harness.engine import CORVANE, ControlClient, Engine
from peers.airplay import Reply, tlv8


@pytest.fixture
def engine(sandbox):
    return Engine(sandbox, session=False)


@pytest.fixture
def control(engine):
    return engine.connect()


def select(control, receiver, **options):
    return control.command("select_output", kind="airplay", host=receiver.address, name="Den", **options)


def failure(control, receiver, **options):
    assert select(control, receiver, **options)["payload"]["code"] == "airplay_failed"
    event = control.expect("output.failed", kind="airplay", name="Den")
    return event["cause"], event["reason"]


def setting(**fields):
    return lambda reply: vars(reply).update(fields)


def raw(text):
    return setting(raw=text.encode())


def misshapen(what):
    return f"reply for {what} was not the expected plist shape"


def lengths(*values):
    """The reply's own body under Content-Length headers of these values; "{length}" is the true one."""
    def tamper(reply):
        head = "".join(f"Content-Length: {value}\r\n".format(length=len(reply.body)) for value in values)
        reply.raw = f"RTSP/1.0 200 OK\r\n{head}\r\n".encode() + reply.body
    return tamper


BAD_REPLIES = [
    ("pair-setup M1", setting(status=500), "receiver returned 500 for pair-setup M1"),
    ("pair-setup M1", setting(body=tlv8.encode({tlv8.ERROR: b"\x07"})), "receiver rejected pairing with error code 7"),
    ("pair-setup M1", setting(body=b""), "pair-setup reply is missing salt"),
    ("pair-setup M1", raw("hello\r\n\r\n"), "rtsp: malformed response head"),
    *(("pair-setup M1", lengths(*values), "rtsp: malformed response head")
      for values in [("-1",), ("twelve",), ("18446744073709551616",), ("{length}", "0"), ("{length}", "{length}")]),
    ("pair-setup M3", setting(body=tlv8.encode({tlv8.PROOF: bytes(64)})), "srp: server proof did not verify"),
    ("pair-setup M3", setting(trailer=b"RTSP/1.0 200 OK\r\n\r\n"),
     "rtsp: receiver sent unencrypted data ahead of the encrypted channel"),
    ("SETUP stage 1", setting(bad_tag=True), "rtsp: crypto: frame decryption failed"),
    ("SETUP stage 1", raw("RTSP/1.0 200 OK\r\nContent-Length: 524289\r\n\r\n"),
     "rtsp: response body of 524289 bytes exceeds the 524288 limit"),
    ("SETUP stage 1", setting(body=b"bplist00 and no more"), "rtsp: plist: unexpected end of data"),
    ("SETUP stage 1", setting(body=[]), misshapen("SETUP stage 1")),
    ("SETUP stage 1", lambda reply: reply.body.update(eventPort=reply.body["eventPort"] + 2**16),
     misshapen("eventPort")),
    ("SETUP stage 1", lambda reply: reply.body.update(eventPort=1), "io: Connection refused"),
    ("SETUP stage 1", lambda reply: reply.body.update(timingPeerInfo={}), misshapen("timingPeerInfo.ClockID")),
    ("SETUP stage 2", setting(body={"streams": []}), misshapen("streams[0]")),
    ("SETUP stage 2", setting(body={"streams": [{"dataPort": -1}]}), misshapen("dataPort")),
    ("RECORD", setting(status=453), "receiver returned 453 for RECORD"),
]


def test_bad_replies(control, speakers):
    receiver = speakers.add()
    for step, tamper, reason in BAD_REPLIES:
        receiver.tamper = {step: tamper}
        assert failure(control, receiver) == ("unreachable", reason)
    receiver.tamper = {"pair-setup M1": lambda _: Reply(403)}
    assert failure(control, receiver) == (
        "access_restricted", "receiver forbids this sender (RTSP 403 to pair-setup M1)")
    receiver.tamper = {"RECORD": lambda _: receiver.hang_up()}
    assert failure(control, receiver) == ("unreachable", "rtsp: connection closed by receiver")
    assert "TEARDOWN" not in receiver.steps

    receiver.tamper = {}
    assert select(control, receiver)["type"] == "engine.ack"


def test_a_clock_port_that_is_held_is_taken_once_it_is_free(engine, control, speakers):
    receiver = speakers.add()
    with socket.socket(type=socket.SOCK_DGRAM) as holder:
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("", 320))
        assert failure(control, receiver)[0] == "clock_ports_busy"
        assert not receiver.steps
    engine.process.wait_for_log("holding UDP 319/320")
    assert select(control, receiver)["type"] == "engine.ack"
    assert engine.process.log.count("UDP 320 is held by another process") == 1
    # Attempts that failed left no reader behind.
    names = [path.read_text().strip() for path in pathlib.Path(f"/proc/{engine.process.pid}/task").glob("*/comm")]
    assert sorted(name for name in names if name.startswith("airplay-ptp-3")) == ["airplay-ptp-319", "airplay-ptp-320"]


def test_clock_ports_that_need_a_privilege_are_a_cause_of_their_own(sandbox, speakers):
    path = sandbox.runtime / "control.sock"
    sandbox.start("setpriv", "--bounding-set=-net_bind_service", CORVANE, "serve", "--control-socket", path)
    with contextlib.closing(ControlClient(path)) as control:
        cause, reason = failure(control, speakers.add(clock=False))
    assert cause == "clock_ports_denied" and "setcap" in reason


def test_no_clock(control, speakers):
    receiver = speakers.add(clock=False)
    assert failure(control, receiver) == ("unreachable", "PTP clock did not lock within 5s")
    wait_for(lambda: receiver.session.torn_down, "the teardown")


def test_a_member_that_cannot_be_joined_ends_the_whole_home_theater(control, speakers):
    leader, first, second = speakers.add_home_theater(2)
    second.close()
    assert failure(control, leader, members=[first.address, second.address]) == (
        "unreachable",
        f"{second.address}, which plays for this receiver, could not be joined: rtsp: io: Connection refused")
    wait_for(lambda: leader.session.torn_down and first.session.torn_down, "the teardowns")


def test_a_host_that_swallows_the_connection_attempt(sandbox, control, speakers):
    receiver = speakers.add(clock=False)
    sandbox.run("ip", "neighbour", "replace", receiver.address, "lladdr", "02:00:00:00:00:99",
                "dev", receiver.host.link)
    assert failure(control, receiver) == ("unreachable", "rtsp: io: Connection timed out")


def stop_answering_before_the_first_anchor(receiver):
    receiver.tamper["SETRATEANCHORTIME"] = lambda _: receiver.answering.clear()


def stop_taking_audio(receiver):
    receiver.taking_audio.clear()


def die_while_playing(receiver):
    def once_playing(_reply):
        if receiver.session.playout.playing:
            receiver.hang_up()

    receiver.tamper["POST /feedback"] = once_playing


@pytest.mark.parametrize("misbehave, complaint", [
    (stop_answering_before_the_first_anchor, "keep-alive failed: io: Connection timed out"),
    (stop_taking_audio, "stopped taking audio: Connection timed out"),
    (die_while_playing, "stopped taking audio|keep-alive failed"),
], ids=lambda value: getattr(value, "__name__", ""))
def test_a_receiver_that_stalls_or_dies_frees_the_producer(sandbox, speakers, misbehave, complaint):
    # Megabytes of socket buffer would only put the stall off.
    sandbox.run("sysctl", "net.ipv4.tcp_wmem=4096 16384 65536")
    receiver = speakers.add()
    receiver.polled = True
    misbehave(receiver)
    probe = sandbox.start(CORVANE, "airplay-probe", "--host", receiver.address, "--seconds", 3600)
    assert probe.wait(60) == 1
    probe.wait_for_log(complaint)
    assert "running=false" in probe.log and "airplay probe failed: the audio stream stopped" in probe.log
