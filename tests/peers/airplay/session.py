"""One sender's session, from the first SETUP to TEARDOWN."""

import plistlib
import re
import struct
import threading

from .pairing import UUID4
from .playout import Playout
from .wire import BINARY_PLIST, Reply, derive, require, unseal


def _expect(actual, expected, what):
    """These keys in this order and no others. A type in place of a value stands for any value of it."""
    require(list(actual) == list(expected), f"{what}: keys {list(actual)}, not {list(expected)}")
    for key, value in expected.items():
        found = actual[key]
        require(type(found) is value or (found == value and type(found) is type(value)),
                f"{what}: {key} is {found!r}, not {value!r}")


class Session:
    """`setup` is the sender's first SETUP body, `volumes` every level in dB that it has set. `level` is the one it
    plays at: the last that was set, or turned on its own dial."""

    def __init__(self, receiver, secret, sender_address):
        self._receiver, self._secret, self._sender = receiver, secret, sender_address
        self._identity = None
        self._audio_key = None
        self._events = None
        self._events_open = threading.Event()
        self._recording = threading.Event()
        self._events_sent = 0
        self.setup = self.peers = self.playout = None
        self.volumes = []
        self.level = None
        self.torn_down = False
        self.audio_ended = False

    def check_sender(self, request, uri):
        identity = request.headers.get("DACP-ID", ""), request.headers.get("Active-Remote", "")
        if self._identity is None:
            require(re.fullmatch(rf"[0-9A-F]{{16}} \d+ rtsp://{self._sender}/\d+", " ".join((*identity, uri))),
                    f"malformed session identity: {identity} {uri}")
            self._identity = identity, uri
        require(identity == self._identity[0], "DACP-ID or Active-Remote changed")
        require(uri.startswith("/") or uri == self._identity[1], f"unknown session {uri}")

    def setup_stage_1(self, request):
        body, sender = request.plist(), self._sender
        peer = body["timingPeerInfo"]
        expected = {"deviceID": sender, "macAddress": sender, "sessionUUID": str, "name": str, "model": "Larkmoor1,1",
                    "sourceVersion": "960.13.1", "osName": "macOS", "statusFlags": 4, "isMultiSelectAirPlay": True,
                    "groupContainsGroupLeader": False, "senderSupportsRelay": False, "groupUUID": str,
                    "timingProtocol": "PTP", "timingPeerInfo": dict, "timingPeerList": [peer]}
        for optional in {"groupUUID", "timingPeerList"} - set(body):
            del expected[optional]
        _expect(body, expected, "SETUP")
        _expect(peer, {"Addresses": [sender], "ID": sender, "ClockPorts": dict,
                       "SupportsClockPortMatchingOverride": True}, "timing peer")
        require(0 < peer["ClockPorts"][sender] < 2**16, "no clock port")
        require(re.fullmatch("[0-9A-F]{1,32}", body["sessionUUID"]) and body["name"], "no session UUID or name")
        require("groupUUID" not in body or re.fullmatch(UUID4, body["groupUUID"]), "malformed group UUID")
        self.setup = body

        receiver = self._receiver
        clock = {"Addresses": [receiver.address], "ClockID": receiver.clock_id}
        if receiver.home_theater:
            clock["HTGroupUUID"] = receiver.home_theater
        return Reply(body={"eventPort": receiver.listen(self._serve_events), "timingPeerInfo": clock})

    def setpeers(self, request):
        self.peers = request.plist("/peer-list-changed")
        require(self.peers == [self._sender, self._receiver.address], f"peers {self.peers}")
        return Reply()

    def setup_stage_2(self, request):
        require(self._events_open.wait(10), "stream set up without an event connection")
        [stream] = request.plist()["streams"]
        _expect(stream, {"type": 103, "ct": 2, "audioFormat": 0x40000, "spf": 352, "sr": 44100, "latencyMin": 11025,
                         "latencyMax": 88200, "controlPort": int, "audioBufferSize": 0x800000, "isMedia": True,
                         "audioMode": "default", "shk": self._secret[:32]}, "stream")
        require(0 < stream["controlPort"] < 2**16, "no control port")
        self._audio_key = stream["shk"]
        return Reply(body={"streams": [{"type": 103, "dataPort": self._receiver.listen(self._serve_audio)}]})

    def record(self, request):
        start = re.fullmatch(r"seq=(\d+);rtptime=(\d+)", request.headers.get("RTP-Info", ""))
        require(self._audio_key and start and request.headers.get("Range") == "npt=0-", "RECORD out of order")
        wire = self._receiver.wire
        self.playout = Playout(int(start[1]), int(start[2]), wire.longest_round_trip if wire else 0.0)
        self._recording.set()
        return Reply()

    def set_parameter(self, request):
        level = re.fullmatch(rb"volume: (-?\d+\.\d{6})\r\n", request.body)
        require(level and request.headers.get("Content-Type") == "text/parameters", f"parameter {request.body}")
        volume = float(level[1])
        require(volume == -144 or -30 <= volume <= 0, f"volume {volume}")
        self.volumes.append(volume)
        self.level = volume
        return Reply()

    def setrateanchortime(self, request):
        body = request.plist()
        if body == {"rate": 0}:
            self.playout.stop("pause")
            return Reply()
        _expect(body, {"rate": 1, "rtpTime": int, "networkTimeTimelineID": self._receiver.timeline % 2**64,
                       "networkTimeSecs": int, "networkTimeFrac": int, "networkTimeFlags": 0}, "anchor")
        require(0 <= body["networkTimeFrac"] < 2**64, f"networkTimeFrac {body['networkTimeFrac']}")
        self.playout.start(body["rtpTime"], body["networkTimeSecs"] + body["networkTimeFrac"] / 2**64)
        return Reply()

    def flushbuffered(self, request):
        body = request.plist()
        _expect(body, {"flushUntilSeq": int, "flushUntilTS": int}, "flush")
        self.playout.flush(body["flushUntilSeq"], body["flushUntilTS"])
        return Reply()

    def teardown(self, _request):
        self.end("teardown")
        self.torn_down = True
        return Reply()

    def end(self, cause):
        if self.playout:
            self.playout.stop(cause)

    def report_volume(self, volume):
        """As when someone turns the receiver's own dial. Returns once the sender has answered."""
        self.flood_volume([volume])

    def flood_volume(self, volumes):
        """Reports every level at once, as a receiver gone wrong would, and reads the answers alongside. Returns once
        the sender has answered them all."""
        first = self._events_sent + 1
        self._events_sent += len(volumes)
        self.level = volumes[-1]
        events = b"".join(self._volume_event(cseq, volume) for cseq, volume in enumerate(volumes, first))
        sending = threading.Thread(target=self._events.send, args=(events,))
        sending.start()
        for cseq in range(first, self._events_sent + 1):
            answer = self._events.receive()
            require((answer.start, answer.headers.get("CSeq")) == ("RTSP/1.0 200 OK", str(cseq)),
                    f"event answered with {answer}")
        sending.join()

    @staticmethod
    def _volume_event(cseq, volume):
        body = plistlib.dumps({"type": "updateInfo", "value": {"initialVolume": float(volume)}},
                              fmt=plistlib.FMT_BINARY)
        return (f"POST /command RTSP/1.0\r\nCSeq: {cseq}\r\nContent-Type: {BINARY_PLIST}\r\n"
                f"Content-Length: {len(body)}\r\n\r\n".encode() + body)

    def _serve_events(self, connection, _sender):
        connection.secure(*(derive(self._secret, "Events-Salt", f"Events-{side}-Encryption-Key")
                            for side in ("Read", "Write")))
        self._events = connection
        self._events_open.set()

    def _serve_audio(self, connection, _sender):
        require(self._recording.wait(10), "audio connection without RECORD")
        count = 0
        try:
            while self._receiver.taking_audio.wait():
                record = connection.exactly(int.from_bytes(connection.exactly(2), "big") - 2)
                version, kind, sequence, rtp_time, source = struct.unpack_from(">BBHII", record)
                require((version, kind, source) == (0x80, 0x60 if sequence else 0xE0, 0),
                        f"RTP header {record[:12].hex()}")
                nonce = record[-8:]
                require(nonce == count.to_bytes(8, "little"), f"packet {count} has the nonce {nonce.hex()}")
                count += 1
                self.playout.add(sequence, rtp_time, unseal(self._audio_key, nonce, record[12:-8], record[4:12]))
        finally:
            self.audio_ended = True
