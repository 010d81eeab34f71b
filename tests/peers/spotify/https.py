import contextlib
import dataclasses
import http
import re
import socket
import threading
import time
import typing
import urllib.parse

from .listener import Listener
from .violations import expect


@dataclasses.dataclass
class Request:
    method: str
    target: str
    headers: dict  # Names in lower case.
    body: bytes
    connection: int  # Counts the server's connections from 1.

    @property
    def path(self):
        return self.target.partition("?")[0]

    @property
    def query(self):
        """The decoded (key, value) pairs, in order."""
        return urllib.parse.parse_qsl(self.target.partition("?")[2], keep_blank_values=True)


@dataclasses.dataclass
class Response:
    status: int = 200
    body: typing.Union[bytes, typing.Iterable[bytes]] = b""  # Pieces need a content-length among the headers.
    headers: dict = dataclasses.field(default_factory=dict)
    takeover: typing.Optional[typing.Callable] = None  # Is handed the socket after the head.


def hang_up(_request):
    """An answer that closes the connection without a word."""
    raise ConnectionAbortedError


class HttpsServer:
    """HTTP/1.1 with keep-alive on a free port of 127.0.0.1, a thread for each connection.

    Whatever a handler raises, except for a failure of the connection, is recorded as a violation
    and answered with 400. `tls` may be replaced at any time; None means plain HTTP.
    """

    def __init__(self, service, name, host="127.0.0.1"):
        self.name, self.host = name, host
        self.tls = service.authority.server_context(host)
        self.requests = []
        self.connections = 0
        self._service = service
        self._routes, self._script, self._sockets = [], [], set()
        self._lock = threading.Lock()
        self._listener = Listener(name, self._accept)
        self.port = self._listener.port
        self.address = f"{host}:{self.port}"
        self.url = f"https://{self.address}"

    def route(self, method, pattern, handler):
        """`handler(request, *groups)` answers the paths that match whole, with a Response or a body.

        A later route comes before an earlier one. A request without a route is a violation.
        """
        self._routes.insert(0, (method, re.compile(pattern), handler))

    def script(self, pattern, *answers):
        """The next requests whose path matches get these, one each: Responses, bodies or handlers."""
        with self._lock:
            self._script += [(re.compile(pattern), answer) for answer in answers]

    def routed(self, request):
        """What the routes answer: for a scripted handler that changes it."""
        return self._routed(request)

    def requests_to(self, pattern):
        return [request for request in self.requests if re.fullmatch(pattern, request.path)]

    def drop_connections(self):
        with self._lock:
            for connection in self._sockets:
                with contextlib.suppress(OSError):
                    connection.shutdown(socket.SHUT_RDWR)

    def close(self):
        self._listener.close()
        self.drop_connections()

    def _accept(self, connection):
        self.connections += 1
        threading.Thread(target=self._serve, args=(connection, self.connections), daemon=True).start()

    def _serve(self, plain, number):
        # Shutting a duplicate down ends the connection without touching TLS state from another thread.
        duplicate = plain.dup()
        with self._lock:
            self._sockets.add(duplicate)
        with self._service.checking(self.name), plain:
            plain.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection = self.tls.wrap_socket(plain, server_side=True) if self.tls else plain
            with connection, connection.makefile("rb") as reader:
                while request := self._read(reader, number):
                    response = self._answer(request)
                    self._write(connection, response)
                    if response.takeover:
                        response.takeover(connection)
                        break
        with self._lock:
            self._sockets.remove(duplicate)
        duplicate.close()

    @staticmethod
    def _read(reader, number):
        lines = []
        while (line := reader.readline()) != b"\r\n":
            if not line:
                return None
            lines.append(line.decode("latin-1").removesuffix("\r\n"))
        method, target, version = lines[0].split(" ")
        expect(version == "HTTP/1.1", f"request line {lines[0]!r}")
        headers = {}
        for name, value in (line.split(":", 1) for line in lines[1:]):
            expect(name.lower() not in headers, f"header {name} sent twice")
            headers[name.lower()] = value.strip()
        expect("transfer-encoding" not in headers, "a request body without a length")
        length = int(headers.get("content-length", 0))
        body = reader.read(length)
        return Request(method, target, headers, body, number) if len(body) == length else None

    def _answer(self, request):
        self.requests.append(request)
        time.sleep(self._service.delay)
        with self._service.checking(f"{self.name}: {request.method} {request.path}", passing=OSError):
            answer = self._scripted(request)
            answer = self._routed(request) if answer is None else answer
            return answer if isinstance(answer, Response) else Response(body=answer or b"")
        return Response(400)

    def _scripted(self, request):
        with self._lock:
            index = next((i for i, (pattern, _) in enumerate(self._script) if pattern.fullmatch(request.path)), None)
            answer = None if index is None else self._script.pop(index)[1]
        return answer(request) if callable(answer) else answer

    def _routed(self, request):
        for method, pattern, handler in self._routes:
            if method == request.method and (match := pattern.fullmatch(request.path)):
                return handler(request, *match.groups())
        return expect(False, "no such endpoint")

    @staticmethod
    def _write(connection, response):
        whole = isinstance(response.body, bytes)
        headers = dict(response.headers)
        if whole and response.status not in (101, 204):
            headers.setdefault("content-length", len(response.body))
        lines = [f"HTTP/1.1 {response.status} {http.HTTPStatus(response.status).phrase}",
                 *(f"{name}: {value}" for name, value in headers.items()), "", ""]
        connection.sendall("\r\n".join(lines).encode() + (response.body if whole else b""))
        for piece in () if whole else response.body:
            connection.sendall(piece)
