"""The engine under test, and the application's ends of its two sockets."""

import collections
import bisect
import contextlib
import itertools
import json
import math
import socket
import struct
import threading
import time

import numpy

from .sandbox import BUILD
from .waiting import wait_for

CORVANE = BUILD / "bin/corvane"

AudioPacket = collections.namedtuple("AudioPacket", "sequence pcm")


def frame(body):
    body = body if isinstance(body, bytes) else json.dumps(body).encode()
    return struct.pack(">I", len(body)) + body


class _Client:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.settimeout(20)
        wait_for(lambda: self.socket.connect_ex(str(path)) == 0, f"{path.name} to listen")

    def _read(self, count):
        data = b""
        while len(data) < count:
            try:
                piece = self.socket.recv(count - len(data))
            except ConnectionResetError:
                piece = b""
            if not piece:
                raise EOFError("the engine closed the connection")
            data += piece
        return data

    def close(self):
        self.socket.close()


class ControlClient(_Client):
    """Keeps every message in `history`; `expect` goes through the events in order."""

    def __init__(self, path):
        super().__init__(path)
        self.history = []
        self._unread = collections.deque()
        self._ids = itertools.count(1)
        self.ready = self.receive()
        assert self.ready["type"] == "engine.ready", self.ready

    def receive_bytes(self):
        return self._read(*struct.unpack(">I", self._read(4)))

    def receive(self):
        self.history.append(json.loads(self.receive_bytes()))
        return self.history[-1]

    def follow(self):
        """From now on reads every event as it comes, in a thread of its own, into `arrivals`: (wall clock, event).
        Nothing else may read after this."""
        self.arrivals = []

        def run():
            self.socket.settimeout(None)
            with contextlib.suppress(OSError, EOFError):
                while True:
                    event = self.receive()
                    self.arrivals.append((time.time(), event))

        threading.Thread(target=run, daemon=True).start()

    def command(self, name, /, **payload):
        """Sends "command.<name>" and returns its reply."""
        number = next(self._ids)
        self.socket.sendall(frame({"v": 1, "type": f"command.{name}", "id": number, "payload": payload or None}))
        while "id" not in (message := self.receive()):
            self._unread.append(message)
        assert message["id"] == number, message
        return message

    def expect(self, kind, /, **fields):
        """Passes over events until one has that type and those payload fields; returns its payload."""
        while True:
            try:
                event = self._unread.popleft() if self._unread else self.receive()
            except TimeoutError:
                raise TimeoutError(f"no {kind} with {fields}; the last messages: {self.history[-12:]}") from None
            if event["type"] == kind and fields.items() <= event.get("payload", {}).items():
                return event.get("payload")


class AudioClient(_Client):
    """Reads only when asked to, so the engine is held back in between."""

    def __init__(self, path):
        super().__init__(path)
        self.marks = []  # How many frames `frames` had received before each discontinuity.
        self._received = 0
        self._unread = bytearray()

    def frames(self, count):
        """The next frames, as rows of two samples."""
        while len(self._unread) < count * 4:
            pcm = self.receive().pcm
            if not pcm:
                self.marks.append(self._received)
            self._received += len(pcm) // 4
            self._unread += pcm
        taken, self._unread = self._unread[:count * 4], self._unread[count * 4:]
        return numpy.frombuffer(taken, "<i2").reshape(-1, 2)

    def drain(self):
        """From now on takes everything as fast as it comes, and throws it away."""
        def discard():
            with contextlib.suppress(OSError):
                while self.socket.recv(1 << 16):
                    pass

        self.socket.settimeout(None)
        threading.Thread(target=discard, daemon=True).start()

    def play(self, holds=0.1):
        """From now on takes the audio as a sound card would, no faster than it is heard, in a thread of its own. It
        takes audio up to `holds` seconds ahead of what it plays, as the application's buffer does.

        `heard` gathers it; `last_heard` is the moment (monotonic) when the last of it began to sound, and `heard_at`
        tells when a frame of it did. `resumed` has, for each discontinuity, the moment when the first audio after it
        came and where that begins in `heard`.
        """
        self.heard, self.last_heard, self.resumed, self._sounded = bytearray(), None, [], []
        # (wall clock, seconds, where in `heard`) for each time the card ran dry with the music under way.
        self.dry = []

        def run():
            due, marked = time.monotonic(), False
            with contextlib.suppress(OSError, EOFError):
                while True:
                    pcm = self.receive().pcm
                    # A card that ran dry begins again when the audio comes.
                    if pcm and self.heard and time.monotonic() > due:
                        self.dry.append((time.time(), time.monotonic() - due, len(self.heard)))
                    due = max(due, time.monotonic())
                    if pcm and marked:
                        self.resumed.append((time.monotonic(), len(self.heard)))
                    marked = not pcm
                    if pcm:
                        self._sounded.append((len(self.heard) // 4, due + time.time() - time.monotonic()))
                        self.heard += pcm
                        self.last_heard = due
                    due += len(pcm) / 4 / 44100
                    time.sleep(max(0.0, due - time.monotonic() - holds))

        self.socket.settimeout(None)
        threading.Thread(target=run, daemon=True).start()

    def heard_at(self, frame):
        """When that frame of `heard` sounded, on the wall clock."""
        first, sounded = self._sounded[bisect.bisect_right(self._sounded, (frame, math.inf)) - 1]
        return sounded + (frame - first) / 44100

    def receive(self):
        """The next packet. One without PCM marks a discontinuity."""
        *kind, frames, sequence = struct.unpack("<4sHBBIIQ", self._read(24))
        assert kind == [b"ARFA", 1, 0, 2, 44100] and frames <= 65536, (kind, frames)
        return AudioPacket(sequence, self._read(frames * 4))


class Engine:
    """`corvane serve`. With `session` it has an audio socket and a cache folder, and so talks to Spotify."""

    def __init__(self, sandbox, *arguments, session=True, env=None, launcher=()):
        """`launcher` is a command that runs the engine, such as prlimit with its limits."""
        self._sandbox = sandbox
        self.control_path = sandbox.runtime / "control.sock"
        self.audio_path = sandbox.runtime / "audio.sock"
        self.cache = sandbox.folder("cache")
        if session:
            arguments += ("--audio-socket", self.audio_path, "--cache-dir", self.cache)
        self.process = sandbox.start(*launcher, CORVANE, "serve", "--control-socket", self.control_path, *arguments,
                                     name=CORVANE.name, env={"CORVANE_LOG": "debug", **(env or {})})

    def connect(self):
        return self._keep(ControlClient(self.control_path))

    def connect_audio(self):
        """Returns once the engine has made the connection its consumer."""
        def consumers():
            return self.process.log.count("audio consumer connected")

        before = consumers()
        client = self._keep(AudioClient(self.audio_path))
        wait_for(lambda: consumers() > before, "the audio consumer to be accepted")
        return client

    def _keep(self, client):
        self._sandbox.callback(client.close)
        return client
