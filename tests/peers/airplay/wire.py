"""Requests, replies and the encrypted framing of the control and event connections."""

import dataclasses
import plistlib
import re
import struct

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

BINARY_PLIST = "application/x-apple-binary-plist"


class Violation(Exception):
    """The sender did something that a receiver would not put up with."""


def require(condition, complaint):
    if not condition:
        raise Violation(complaint)


def derive(secret, salt, info):
    return HKDF(hashes.SHA512(), 32, salt.encode(), info.encode()).derive(secret)


def seal(key, nonce, plain, aad=None):
    return ChaCha20Poly1305(key).encrypt(bytes(4) + nonce, plain, aad)


def unseal(key, nonce, sealed, aad=None):
    try:
        return ChaCha20Poly1305(key).decrypt(bytes(4) + nonce, sealed, aad)
    except InvalidTag:
        raise Violation("a message does not decrypt") from None


@dataclasses.dataclass
class Message:
    start: str
    headers: dict
    body: bytes

    def plist(self, content_type=BINARY_PLIST):
        require(self.headers.get("Content-Type") == content_type, f"{self.start}: wrong content type")
        require(self.body.startswith(b"bplist00"), f"{self.start}: no binary property list")
        return plistlib.loads(self.body)


@dataclasses.dataclass
class Reply:
    """`body` is bytes or a property list. The other fields are for breaking the rules."""

    status: int = 200
    body: object = b""
    raw: bytes = None
    trailer: bytes = b""
    bad_tag: bool = False

    def encode(self, cseq):
        if self.raw is not None:
            return self.raw
        body = self.body if isinstance(self.body, bytes) else plistlib.dumps(self.body, fmt=plistlib.FMT_BINARY)
        head = f"RTSP/1.0 {self.status} Reason\r\nCSeq: {cseq}\r\nContent-Length: {len(body)}\r\n\r\n"
        return head.encode() + body + self.trailer


class Connection:
    """Reads end with EOFError when the sender hangs up."""

    def __init__(self, sock):
        self._socket = sock
        self._file = sock.makefile("rb")
        self._plain = b""
        self._read_key = self._write_key = None
        self._read = self._written = 0

    @property
    def encrypted(self):
        return self._read_key is not None

    def secure(self, read_key, write_key):
        require(not self._plain, "plaintext sent ahead of the encrypted channel")
        self._read_key, self._write_key = read_key, write_key

    def exactly(self, count):
        data = self._file.read(count)
        if len(data) < count:
            raise EOFError
        return data

    def _fill(self):
        if not self.encrypted:
            self._plain += self.exactly(1)
            return
        prefix = self.exactly(2)
        length = int.from_bytes(prefix, "little")
        require(0 < length <= 1024, f"a frame of {length} bytes")
        self._plain += unseal(self._read_key, struct.pack("<Q", self._read), self.exactly(length + 16), prefix)
        self._read += 1

    def receive(self):
        while b"\r\n\r\n" not in self._plain:
            self._fill()
        head, self._plain = self._plain.split(b"\r\n\r\n", 1)
        start, *lines = head.decode().split("\r\n")
        require(all(re.fullmatch(r"[\w-]+: \S.*", line) for line in lines), f"malformed headers: {lines}")
        headers = dict(line.split(": ", 1) for line in lines)
        require(len(headers) == len(lines), f"repeated headers: {lines}")
        length = int(headers.get("Content-Length", 0))
        while len(self._plain) < length:
            self._fill()
        body, self._plain = self._plain[:length], self._plain[length:]
        return Message(start, headers, body)

    def send(self, data, bad_tag=False):
        if self.encrypted:
            data = b"".join(self._frame(data[at:at + 1024]) for at in range(0, len(data), 1024))
        self._socket.sendall(data[:-1] + bytes([data[-1] ^ 1]) if bad_tag else data)

    def _frame(self, plain):
        prefix = struct.pack("<H", len(plain))
        self._written += 1
        return prefix + seal(self._write_key, struct.pack("<Q", self._written - 1), plain, prefix)

    def close(self):
        self._file.close()
        self._socket.close()
