import collections
import contextlib
import enum
import socket
import struct
import threading
import time
import typing
from xml.sax.saxutils import escape

from .key_exchange import exchange_keys, read_hello, server_key
from .listener import Listener
from .protobuf import Message, encode
from .violations import expect

PING, REQUEST_KEY, AES_KEY, AES_KEY_ERROR, COUNTRY_CODE = 0x04, 0x0C, 0x0D, 0x0E, 0x1B
PONG, PONG_ACK, PRODUCT_INFO, LOGIN, WELCOME, AUTH_FAILURE = 0x49, 0x4A, 0x50, 0xAB, 0xAC, 0xAD
STORED_CREDENTIALS, ACCESS_TOKEN = 1, 3


class Refusal(enum.IntEnum):
    TRY_ANOTHER = 2
    PREMIUM_REQUIRED = 11
    BAD_CREDENTIALS = 12


class Fault(enum.Enum):
    HANG_UP = enum.auto()  # After the hello, like the next three.
    SILENCE = enum.auto()
    TINY_LENGTH = enum.auto()
    HUGE_LENGTH = enum.auto()
    FORGED_SIGNATURE = enum.auto()
    SHORT_SECRET = enum.auto()  # Legal, but only one exchange in 256 has it.
    INCOMPLETE_CHALLENGE = enum.auto()  # It lacks its required field 50.
    NO_VERDICT = enum.auto()  # The login is never answered.
    DROP_AFTER_WELCOME = enum.auto()
    # Replies to a good login that lack a required field: the reusable credentials, the error code.
    WELCOME_WITHOUT_CREDENTIALS = enum.auto()
    REFUSAL_WITHOUT_CODE = enum.auto()


class Login(typing.NamedTuple):
    username: typing.Optional[str]
    auth_type: int
    auth_data: bytes
    device_id: str


class KeyRequest(typing.NamedTuple):
    file_id: bytes
    track_id: bytes
    sequence: bytes
    client: "Client"

    def grant(self, key):
        self.client.send(AES_KEY, self.sequence + key)

    def refuse(self, code):
        self.client.send(AES_KEY_ERROR, self.sequence + struct.pack(">H", code))


class Client:
    """One connection to the access point."""

    def __init__(self, connection):
        self.frames = None
        self.pongs = 0
        self.closed = False
        self._connection = connection

    def send(self, command, payload=b"", bad_mac=False):
        self.frames.send(command, payload, bad_mac)

    def ping(self, ahead=0):
        self.send(PING, struct.pack(">I", int(time.time()) + ahead))

    def drop(self):
        with contextlib.suppress(OSError):
            self._connection.shutdown(socket.SHUT_RDWR)


class AccessPoint:
    """Key exchange, login, keep-alive and audio keys on a free port of 127.0.0.1."""

    def __init__(self, service):
        self.attributes = {"type": "premium", "catalogue": "premium", "autoplay": "0", "filter-explicit-content": "0"}
        self.keys = {}  # The 16-byte key of each (track id, file id), both raw. Any other is refused with code 1.
        self.keeps_alive = True  # When false, pings and their acknowledgements are left to the test.
        self.answers_keys = True  # When false, the test answers `key_requests`.
        self.connections = []  # Every Client, in order.
        self.clients = []  # Those that logged in with stored credentials.
        self.logins = []
        self.key_requests = []
        self._service = service
        self._script = collections.deque()
        self._listener = Listener("access point", self._accept)
        self.address = f"127.0.0.1:{self._listener.port}"
        service.endpoints["accesspoint"].append(self.address)
        service.settings["server_key_modulus"] = f"{server_key().public_key().public_numbers().n:0512x}"
        service.callback(self.close)

    def script(self, *faults):
        """The next connections meet these, one each: a Fault, a Refusal, or None for normal service."""
        self._script.extend(faults)

    def drop_connections(self):
        for client in list(self.connections):
            client.drop()

    def close(self):
        self._listener.close()
        self.drop_connections()

    def _accept(self, connection):
        fault = self._script.popleft() if self._script else None
        threading.Thread(target=self._serve, args=(connection, fault), daemon=True).start()

    def _serve(self, connection, fault):
        client = Client(connection)
        self.connections.append(client)
        with self._service.checking("access point"), connection, connection.makefile("rb") as reader:
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            time.sleep(self._service.delay)
            if fault in (Fault.HANG_UP, Fault.SILENCE, Fault.TINY_LENGTH, Fault.HUGE_LENGTH):
                read_hello(reader)
                connection.sendall({Fault.TINY_LENGTH: b"\0\0\0\3", Fault.HUGE_LENGTH: b"\xff" * 4}.get(fault, b""))
            else:
                client.frames = exchange_keys(connection, reader, forged=fault is Fault.FORGED_SIGNATURE,
                                              short_secret=fault is Fault.SHORT_SECRET,
                                              incomplete=fault is Fault.INCOMPLETE_CHALLENGE)
                if self._log_in(client, fault):
                    self._converse(client)
            expect(fault is Fault.HANG_UP or not reader.read(1), "data on a connection that has no session")
        client.closed = True

    def _log_in(self, client, fault):
        """True when a session follows. A token only earns the credentials for the next connection."""
        service = self._service
        command, payload = client.frames.read()
        message = Message(payload)
        credentials, system = message.message(10), message.message(50)
        login = Login(credentials.text(10) if 10 in credentials else None, credentials.integer(20),
                      credentials.bytes(30), system.text(100))
        expect(command == LOGIN and login.device_id and payload == encode({
            10: {10: login.username, 20: login.auth_type, 30: login.auth_data},
            50: {10: 5, 60: 2, 90: "castora-5c7f2a9-i36VZ6Iv", 100: login.device_id},
            70: "castora 0.8.0"}), f"login {command:#x} {message}")
        self.logins.append(login)
        time.sleep(service.delay)

        stored = login[:3] == (service.username, STORED_CREDENTIALS, service.reusable_credentials)
        token = login[:2] == (None, ACCESS_TOKEN) and login.auth_data.decode() in service.accounts.granted
        if fault is Fault.NO_VERDICT:
            return False
        if fault is Fault.REFUSAL_WITHOUT_CODE:
            client.send(AUTH_FAILURE, encode({20: 1}))
            return False
        if isinstance(fault, Refusal) or not (stored or token):
            client.send(AUTH_FAILURE, encode({10: fault if isinstance(fault, Refusal) else Refusal.BAD_CREDENTIALS}))
            return False
        welcome = {10: service.username, 20: 0, 25: 0, 30: STORED_CREDENTIALS, 40: service.reusable_credentials}
        if fault is Fault.WELCOME_WITHOUT_CREDENTIALS:
            del welcome[40]
            client.send(WELCOME, encode(welcome))
            return False
        if stored:
            self.clients.append(client)
        client.send(WELCOME, encode(welcome))
        if fault is Fault.DROP_AFTER_WELCOME:
            client.drop()
        return stored

    def _converse(self, client):
        if self.keeps_alive:
            client.ping()
        elements = "".join(f"<{name}>{escape(value)}</{name}>" for name, value in self.attributes.items())
        client.send(PRODUCT_INFO,
                    f'<?xml version="1.0" encoding="utf-8"?><products><product>{elements}</product></products>'.encode())
        client.send(COUNTRY_CODE, self._service.country.encode())
        while True:
            command, payload = client.frames.read()
            expect(command in (PONG, REQUEST_KEY), f"packet {command:#x}")
            if command == PONG:
                self._acknowledge(client, payload)
            else:
                self._answer_key(client, payload)

    def _acknowledge(self, client, payload):
        expect(payload == bytes(4), f"a pong of {payload.hex()}")
        client.pongs += 1
        if self.keeps_alive:
            client.send(PONG_ACK)
            client.ping()

    def _answer_key(self, client, payload):
        expect(len(payload) == 42 and payload[40:] == b"\0\0", f"a key request of {payload.hex()}")
        request = KeyRequest(payload[:20], payload[20:36], payload[36:40], client)
        self.key_requests.append(request)
        if not self.answers_keys:
            return
        time.sleep(self._service.delay)
        if key := self.keys.get((request.track_id, request.file_id)):
            request.grant(key)
        else:
            request.refuse(1)
