import base64
import contextlib
import fcntl
import hashlib
import queue
import selectors
import socket
import ssl
import struct
import termios
import threading

from .https import Response
from .violations import expect

TEXT, BINARY, CLOSE, PING, PONG = 1, 2, 8, 9, 10


def upgrade(request, takeover):
    """The answer that turns the request's connection into a WebSocket."""
    headers = request.headers
    expect((headers["upgrade"].lower(), headers["connection"].lower(), headers["sec-websocket-version"])
           == ("websocket", "upgrade", "13"), f"upgrade headers {headers}")
    digest = hashlib.sha1(f"{headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11".encode()).digest()
    return Response(101, takeover=takeover, headers={
        "Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Accept": base64.b64encode(digest).decode()})


class WebSocket:
    """The server's side of RFC 6455. Any thread may send, and never waits; only the one in `frames` touches the
    socket."""

    def __init__(self):
        self._outgoing = queue.SimpleQueue()
        self._woken, self._wake = socket.socketpair()
        # A wake that finds the socket full is not needed, since there are wakes still to be read.
        self._wake.setblocking(False)
        self._lock = threading.Lock()
        self._connection, self._queued, self._written = None, 0, 0

    def send(self, opcode, payload=b""):
        size = len(payload)
        length = bytes([size]) if size < 126 else struct.pack(">BH", 126, size) if size < 65536 \
            else struct.pack(">BQ", 127, size)
        self._queue(bytes([0x80 | opcode]) + length + payload)

    def drop(self):
        """Ends the connection, after what was sent before, without a closing handshake."""
        self._queue(None)

    def delivered(self):
        """Whether the client's end has acknowledged every frame sent so far."""
        with self._lock:
            if self._connection is None or self._written < self._queued:
                return False
            unacknowledged = fcntl.ioctl(self._connection.fileno(), termios.TIOCOUTQ, struct.pack("i", 0))
        return struct.unpack("i", unacknowledged)[0] == 0

    def frames(self, connection):
        """Yields the client's frames as (opcode, payload) until the connection ends, then lets go of what it holds
        beside the connection: later frames to send are dropped."""
        received = bytearray()
        with self._lock:
            self._connection = connection
        # Unlike select(), a selector takes descriptors of any number, and a long test run opens many.
        with selectors.DefaultSelector() as selector:
            selector.register(connection, selectors.EVENT_READ)
            selector.register(self._woken, selectors.EVENT_READ)
            try:
                while True:
                    buffered = isinstance(connection, ssl.SSLSocket) and connection.pending()
                    ready = {connection} if buffered else {key.fileobj for key, _ in selector.select()}
                    if self._woken in ready:
                        # All the wakes at once, then the frames queued by then, so that the client is still heard
                        # between bursts. A frame queued later has a wake of its own, or one still to be read.
                        self._woken.recv(65536)
                        for _ in range(self._outgoing.qsize()):
                            if (frame := self._outgoing.get()) is None:
                                return
                            connection.sendall(frame)
                            with self._lock:
                                self._written += 1
                    if connection in ready and (data := self._receive(connection)) is not None:
                        if not data:
                            return
                        received += data
                        while frame := self._take_frame(received):
                            yield frame
            finally:
                with self._lock:
                    self._connection = None
                    self._woken.close()
                    self._wake.close()

    def _queue(self, frame):
        with self._lock:
            if self._wake.fileno() != -1:
                self._outgoing.put(frame)
                self._queued += frame is not None
                with contextlib.suppress(BlockingIOError):
                    self._wake.send(b"!")

    @staticmethod
    def _receive(connection):
        connection.setblocking(False)
        try:
            return connection.recv(65536)
        except ssl.SSLWantReadError:
            return None
        finally:
            connection.setblocking(True)

    @staticmethod
    def _take_frame(data):
        if len(data) < 2:
            return None
        expect(data[0] & 0xF0 == 0x80 and data[1] & 0x80, "a frame that is fragmented, extended or not masked")
        opcode, size = data[0] & 0x0F, data[1] & 0x7F
        extra = {126: 2, 127: 8}.get(size, 0)
        size = int.from_bytes(data[2:2 + extra]) if extra else size
        start = 2 + extra + 4
        if len(data) < start + size:
            return None
        mask = data[start - 4:start]
        payload = bytes(byte ^ mask[i % 4] for i, byte in enumerate(data[start:start + size]))
        del data[:start + size]
        return opcode, payload
