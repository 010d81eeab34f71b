"""An engine that does only what the test tells it, for a copy of the application that finds it as its `corvane`.

    engines = StandInEngines(sandbox)
    app = household.launch(program=engines.application)
    connection = engines.next().listen().accept()   # each launch waits for orders
    connection.send("engine.ready")
    connection.send_bytes(b"\\0\\0\\0\\0")
    engines.next().become_real()                     # the real engine takes over, with the same command line

Each launch reports its process id and command line to the test, then waits. Ordered to, it listens on its sockets
and hands each control connection it accepts to the test, which speaks for it from then on; or it gives way to the
real engine in the same process. Only a signal ends it.
"""

import contextlib
import json
import os
import pathlib
import queue
import shutil
import signal
import socket
import sys
import threading

from harness.engine import CORVANE, frame
from harness.sandbox import BUILD


def beside_an_engine(folder, engine):
    """A copy of the application in `folder`, which finds the script `engine` there as its `corvane`."""
    application = folder / "Larkmoor"
    shutil.copy2(BUILD / "bin/Larkmoor", application)
    program = folder / "corvane"
    program.write_text(engine)
    program.chmod(0o755)
    return application


class StandInEngines:
    """The launches of the stand-in beside `application`, in order. They end with the sandbox."""

    def __init__(self, sandbox):
        folder = sandbox.folder("stand-in")
        orders = folder / "orders.sock"
        tests = pathlib.Path(__file__).parents[1]
        self.application = beside_an_engine(folder, f"#!/bin/sh\nexec env PYTHONPATH='{tests}' /usr/bin/python3 "
                                                    f"'{__file__}' '{orders}' '{CORVANE}' \"$@\"\n")

        self._listener = socket.socket(socket.AF_UNIX)
        self._listener.bind(str(orders))
        self._listener.listen()
        self._launches = queue.Queue()
        threading.Thread(target=self._take_launches, daemon=True).start()
        sandbox.callback(self._close)

    def next(self, timeout=20.0):
        """The next launch, once it has reported."""
        try:
            return self._launches.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"no engine was launched in {timeout} s") from None

    def _close(self):
        with contextlib.suppress(OSError):
            self._listener.shutdown(socket.SHUT_RDWR)  # which wakes the thread that waits in accept()
        self._listener.close()

    def _take_launches(self):
        with contextlib.suppress(OSError):
            while True:
                self._launches.put(StandInEngine(self._listener.accept()[0]))


class StandInEngine:
    """One launch, with its `pid`, `arguments` and the `connections` it has accepted, which stay open until closed."""

    def __init__(self, orders):
        self.connections = []
        self._orders = orders
        self._replies = orders.makefile("rb")
        report = json.loads(self._replies.readline())
        self.pid, self.arguments = report["pid"], report["arguments"]

    def listen(self):
        """Returns once the control socket listens. Nothing is accepted unless asked for."""
        self._order("listen")
        assert self._replies.readline() == b"listening\n"
        return self

    def accept(self):
        """Accepts the next connection and returns the engine's end of it."""
        self._order("accept")
        _, [descriptor], _, _ = socket.recv_fds(self._orders, 1, 1)
        self.connections.append(EngineConnection(socket.socket(fileno=descriptor)))
        return self.connections[-1]

    def become_real(self):
        self._order("exec")

    def _order(self, order):
        self._orders.sendall(json.dumps(order).encode() + b"\n")


class EngineConnection:
    """The engine's end of a control connection."""

    def __init__(self, connection):
        self.socket = connection
        self.socket.settimeout(20)

    def send(self, kind, payload=None):
        self.send_bytes(frame({"v": 1, "type": kind, **({"payload": payload} if payload is not None else {})}))

    def send_bytes(self, data):
        self.socket.sendall(data)

    def greet(self, title="Skylark", active=True):
        """Says it is ready, listed in Spotify and, if `active`, playing a track there."""
        self.send("engine.ready", {"helper_version": "0.0.1", "castora_version": "0.0.1"})
        self.send("spotify.registered", {"active": active})
        if active:
            self.send("player.track_changed", {"track_id": "4uLU6hMCjMI75M1A2tKUQC", "title": title,
                                               "artists": ["The Larks"], "duration_ms": 20_000})

    def close(self):
        self.socket.close()


def _listener(path):
    with contextlib.suppress(FileNotFoundError):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(path)
    listener.listen()
    return listener


def _serve(orders_path, real_engine, *arguments):
    orders = socket.socket(socket.AF_UNIX)
    orders.connect(orders_path)
    orders.sendall(json.dumps({"pid": os.getpid(), "arguments": arguments}).encode() + b"\n")
    # Audio first, as the real engine does: a client that finds the control socket expects the other.
    paths = {name: arguments[arguments.index(name) + 1] for name in ("--audio-socket", "--control-socket")
             if name in arguments}
    listeners = {}
    for line in orders.makefile("rb"):
        order = json.loads(line)
        if order == "exec":
            # Our descriptors close on exec, so the real engine binds the sockets afresh.
            os.execv(real_engine, [real_engine, *arguments])
        elif order == "listen":
            # The audio socket is only listened on: what connects there waits for a sound that never comes.
            listeners = {name: _listener(path) for name, path in paths.items()}
            orders.sendall(b"listening\n")
        elif order == "accept":
            connection, _ = listeners["--control-socket"].accept()
            socket.send_fds(orders, [b"c"], [connection.fileno()])
            connection.close()
    while True:
        signal.pause()


if __name__ == "__main__":
    _serve(*sys.argv[1:])
