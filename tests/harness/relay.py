import contextlib
import socket
import threading


class Relay:
    """Passes TCP connections on to `port` of 127.0.0.1. Without one it is an HTTP proxy, which notes its `targets`."""

    def __init__(self, sandbox, port=None):
        self.targets = []
        self._upstream_port = port
        self._live = set()
        self._listener = sandbox.enter_context(socket.create_server(("127.0.0.1", 0)))
        sandbox.callback(self._listener.shutdown, socket.SHUT_RDWR)
        self.address = f"127.0.0.1:{self._listener.getsockname()[1]}"
        threading.Thread(target=self._accept, daemon=True).start()

    def freeze(self):
        """The connections so far swallow everything from now on, as after a change of network."""
        self._live.clear()

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                near = self._listener.accept()[0]
                far = socket.create_connection(("127.0.0.1", self._upstream_port or self._open_tunnel(near)))
                self._live |= {near, far}
                for ends in (near, far), (far, near):
                    threading.Thread(target=self._pipe, args=ends, daemon=True).start()

    def _open_tunnel(self, near):
        method, target, _ = near.recv(65536).decode().split(" ", 2)
        assert method == "CONNECT"
        self.targets.append(target)
        near.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        return int(target.rpartition(":")[2])

    def _pipe(self, source, sink):
        with contextlib.suppress(OSError):
            while data := source.recv(65536):
                if source in self._live:
                    sink.sendall(data)
        with contextlib.suppress(OSError):
            sink.shutdown(socket.SHUT_WR)
