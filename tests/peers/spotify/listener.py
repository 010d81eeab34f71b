import contextlib
import socket
import threading


class Listener:
    """A free port of 127.0.0.1 whose connections are handed to `accepted`, in order, on one thread."""

    def __init__(self, name, accepted):
        self._socket = socket.create_server(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        threading.Thread(target=self._accept, args=(accepted,), name=name, daemon=True).start()

    def close(self):
        with contextlib.suppress(OSError):
            self._socket.shutdown(socket.SHUT_RDWR)
        self._socket.close()

    def _accept(self, accepted):
        with contextlib.suppress(OSError):
            while True:
                accepted(self._socket.accept()[0])
