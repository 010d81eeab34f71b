import contextlib
import socket
import threading
import traceback

from .control import Control
from .pairing import Identity
from .wire import Connection


class Receiver(contextlib.AbstractContextManager):
    """Serves on threads of its own until it is closed. `inside` enters the network it lives in.

    With a `code` it demands pairing. It announces `clock_id` and takes anchors only on `timeline`.

    What it saw: `steps` (the name of every request, such as "pair-setup M1", "SETUP stage 2",
    "POST /feedback" or "RECORD"), `sessions`, and `violations`, which must stay empty.

    It holds a sender that records to the keep-alive's period and reads of `status_flags`, unless `keep_alive`
    is cleared or it is `unplug`ged; a sender that also reads GET /info for itself is `polled`. On a `wire`
    (`harness.wire.Wire`), what the link holds up or drops is not held against the sender.

    To misbehave: `refuse[step] = status`; `tamper[step] = function`, which changes or replaces the
    `Reply`; clear `answering` or `taking_audio` to stall; `close()` to die.
    """

    def __init__(self, address, clock_id, *, port=7000, code=None, home_theater=None, timeline=None,
                 inside=contextlib.nullcontext):
        self.address, self.clock_id, self.code, self.home_theater = address, clock_id, code, home_theater
        self.timeline = clock_id if timeline is None else timeline
        self.identity = Identity()
        self.steps, self.sessions, self.violations = [], [], []
        self.refuse, self.tamper = {}, {}
        self.keep_alive, self.polled = True, False
        self.wire, self.outages = None, 0
        self.status_flags = 0x204 if code else 0x4
        self.answering, self.taking_audio = threading.Event(), threading.Event()
        self.answering.set()
        self.taking_audio.set()
        self._lock = threading.Lock()
        self._closed = False
        self._sockets, self._connections, self._threads = [], [], []
        with inside():
            self.port = self.listen(lambda *peer: Control(self, *peer).serve(), port)

    @property
    def session(self):
        """The latest session, if there has been one."""
        return self.sessions[-1] if self.sessions else None

    def info(self):
        return {"pi": self.identity.identifier, "deviceID": "02:00:00:00:00:01", "pk": self.identity.public_key,
                "statusFlags": self.status_flags}

    def listen(self, serve, port=0):
        """Calls `serve(connection, sender_address)` on a new thread for each connection; returns the port."""
        listener = socket.create_server((self.address, port))
        # As small as a loudspeaker's, so that a stall soon reaches the sender.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        self._start(listener, self._accept, listener, serve)
        return listener.getsockname()[1]

    def _accept(self, listener, serve):
        while True:
            sock, (sender, _) = listener.accept()
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection = Connection(sock)
            self._connections.append(connection)
            self._start(sock, serve, connection, sender)

    def _start(self, sock, work, *arguments):
        def run():
            try:
                work(*arguments)
                return
            except (EOFError, OSError):
                pass
            except Exception:
                self.violations.append(traceback.format_exc())
            with contextlib.suppress(OSError):
                sock.shutdown(socket.SHUT_RDWR)

        with self._lock:
            if self._closed:
                sock.close()
                raise EOFError
            self._sockets.append(sock)
            self._threads.append(threading.Thread(target=run, daemon=True))
            self._threads[-1].start()

    def unplug(self):
        """Its link is about to go down: no sender can keep the connections it has then alive."""
        self.outages += 1

    def hang_up(self):
        """Drops every connection and goes on listening."""
        for sock in self._sockets[1:]:
            with contextlib.suppress(OSError):
                sock.shutdown(socket.SHUT_RDWR)

    def close(self):
        with self._lock:
            self._closed = True
        with contextlib.suppress(OSError):
            self._sockets[0].shutdown(socket.SHUT_RDWR)
        self.hang_up()
        self.answering.set()
        self.taking_audio.set()
        for thread in self._threads:
            thread.join()
        for resource in self._connections + self._sockets:
            resource.close()

    def __exit__(self, *_):
        self.close()
