import base64
import gzip
import itertools
import json
import os
import time

from harness import wait_for

from . import websocket
from .https import Response
from .violations import expect

COMMANDS = "hm://connect-state/v1/player/command"


def packed(body):
    """Bytes as the dealer carries them under "Transfer-Encoding: gzip"."""
    return base64.b64encode(gzip.compress(body, 1)).decode()


class DealerConnection(websocket.WebSocket):
    """One client's WebSocket, with what it has sent."""

    def __init__(self, dealer, token):
        super().__init__()
        self.id = base64.b64encode(os.urandom(12)).decode()
        self.token = token
        self.pings = 0
        self.pinged_at = None  # time.monotonic() of the last ping
        self.pongs = []
        self.replies = {}  # Request key to success.
        self.close_received = False
        self.ended = False
        self._dealer = dealer
        self._keys = []
        self._numbers = itertools.count(1)

    def send_json(self, value):
        self.send(websocket.TEXT, json.dumps(value).encode())

    def push(self, uri, payload=None, headers=None):
        """Bytes travel gzipped; any other payload as the JSON that it is."""
        message = {"type": "message", "uri": uri, "headers": dict(headers or {})}
        if isinstance(payload, bytes):
            message["headers"]["Transfer-Encoding"] = "gzip"
            payload = packed(payload)
        self.send_json(message if payload is None else {**message, "payloads": [payload]})

    def request(self, body, ident=COMMANDS):
        """Sends a request with these bytes and returns its key."""
        key = f"request-{os.urandom(6).hex()}"
        self._keys.append(key)
        self.send_json({"type": "request", "message_ident": ident, "key": key,
                        "headers": {"Transfer-Encoding": "gzip"}, "payload": {"compressed": packed(body)}})
        return key

    def send_command(self, command, sender="phone", ident=COMMANDS):
        envelope = {"message_id": next(self._numbers), "sent_by_device_id": sender, "command": command}
        return self.request(json.dumps(envelope).encode(), ident)

    def reply_to(self, key):
        wait_for(lambda: key in self.replies, f"the reply to {key}")
        return self.replies[key]

    def command(self, endpoint, sender="phone", **members):
        """Sends a player command and returns whether the client reported success."""
        return self.reply_to(self.send_command({"endpoint": endpoint, "logging_params": {}, **members}, sender))

    def run(self, connection):
        try:
            for opcode, payload in self.frames(connection):
                self._handle(opcode, payload)
        finally:
            self.ended = True

    def _handle(self, opcode, payload):
        expect(not self.close_received, "a frame after the close frame")
        if opcode == websocket.PING:
            expect(not payload, "a ping with a payload")
            if not self._dealer.silent:
                self.send(websocket.PONG)
            self.pinged_at = time.monotonic()
            self.pings += 1
        elif opcode == websocket.PONG:
            self.pongs.append(payload)
        elif opcode == websocket.CLOSE:
            self.close_received = True
            if not self._dealer.silent:
                self.send(websocket.CLOSE, payload)
                self.drop()
        else:
            expect(opcode == websocket.TEXT, f"a frame of kind {opcode}")
            self._take_reply(payload.decode())

    def _take_reply(self, text):
        reply = json.loads(text)
        key, success = reply["key"], reply["payload"]["success"] is True
        exact = json.dumps({"key": key, "payload": {"success": success}, "type": "reply"}, separators=(",", ":"))
        expect(text == exact, f"reply {text}")
        expect(key in self._keys, "a reply to nothing that was asked on this connection")
        expect(key not in self.replies, "a second reply to one request")
        self.replies[key] = success


class Dealer:
    """The push channel. It greets every connection with its id; when `silent` it answers no ping or close.

    While `refuses()` is true it turns new connections away.
    """

    def __init__(self, service):
        self.connections = []
        self.silent = False
        self.refuses = lambda: False
        self.server_names = []
        self._service = service
        self.server = service.https("dealer", "localhost")
        self.server.tls.sni_callback = lambda _socket, name, _context: self.server_names.append(name)
        self.server.route("GET", "/", self._upgrade)
        service.endpoints["dealer"].append(self.server.address)
        service.settings["fallback_dealer"] = self.server.address

    def connection(self, number=None):
        """Waits for the n-th connection, counted from 1, or else for the latest one to be a live one."""
        if number:
            return wait_for(lambda: self.connections[number - 1:number], f"dealer connection {number}")[0]
        return wait_for(lambda: [each for each in self.connections[-1:] if not each.ended], "a dealer connection")[0]

    def _upgrade(self, request):
        expect(request.headers.keys() == {"host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version"}
               and request.headers["host"] == self.server.address, f"headers {request.headers}")
        [(key, token)] = request.query
        expect(key == "access_token" and token in self._service.login5.granted, "an unknown access token")
        if self.refuses():
            return Response(503)
        connection = DealerConnection(self, token)
        connection.push(f"hm://pusher/v1/connections/{connection.id}", headers={"Spotify-Connection-Id": connection.id})
        self.connections.append(connection)
        return websocket.upgrade(request, connection.run)
