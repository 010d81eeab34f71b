"""The access point's side of the key exchange, and the enciphered frames that follow it."""

import functools
import hmac
import os
import struct
import threading

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

from .protobuf import Message, encode
from .shannon import Shannon
from .violations import expect

# The first Oakley group of RFC 2409.
_PRIME = int("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
             "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A63A3620FFFFFFFFFFFFFFFF", 16)


@functools.cache
def server_key():
    return rsa.generate_private_key(65537, 2048)


def _unpadded(number):
    return number.to_bytes((number.bit_length() + 7) // 8)


def _read(reader, size):
    data = reader.read(size)
    if len(data) < size:
        raise ConnectionAbortedError
    return data


def read_hello(reader):
    """The client's first packet, whole, and the public value in it."""
    head = _read(reader, 6)
    expect(head[:2] == b"\0\4" and int.from_bytes(head[2:]) < 256, f"a hello that begins {head.hex()}")
    body = _read(reader, int.from_bytes(head[2:]) - 6)
    hello = Message(body)
    public, nonce = hello.message(50).message(10).bytes(10), hello.bytes(60)
    wanted = {10: {10: 0, 20: 0, 30: 1, 40: 124200290}, 30: 0, 50: {10: {10: public, 20: 1}}, 60: nonce, 70: b"\x1e"}
    expect(body == encode(wanted) and len(nonce) == 16 and public[0], f"hello {hello}")
    return head + body, int.from_bytes(public)


def exchange_keys(connection, reader, forged=False, short_secret=False, incomplete=False):
    """Returns the Frames of the connection. A `short_secret` is a shared secret whose first byte is zero.

    An `incomplete` challenge lacks its field 50, which is required.
    """
    hello, client_public = read_hello(reader)
    private = int.from_bytes(os.urandom(16))
    while len(secret := _unpadded(pow(client_public, private, _PRIME))) == 96 and short_secret:
        private += 1
    public = _unpadded(pow(2, private, _PRIME))
    signature = server_key().sign(public + b"forged" * forged, padding.PKCS1v15(), hashes.SHA1())
    challenge = {10: {10: {10: public, 20: 0, 30: signature}}, 20: {}, 30: {}, 40: {}, 50: os.urandom(16)}
    if incomplete:
        del challenge[50]
    answer = encode({10: challenge})
    answer = struct.pack(">I", len(answer) + 4) + answer
    connection.sendall(answer)

    keys = b"".join(hmac.digest(secret, hello + answer + bytes([i]), "sha1") for i in range(1, 6))
    proof = encode({10: {10: {10: hmac.digest(keys[:20], hello + answer, "sha1")}}, 20: {}, 30: {}})
    response = _read(reader, 36)
    expect(not forged, "a forged signature was accepted")
    expect(not incomplete, "a challenge without its field 50 was accepted")
    expect(response == struct.pack(">I", 36) + proof, "a wrong answer to the challenge")
    return Frames(connection, reader, send_key=keys[52:84], receive_key=keys[20:52])


class Frames:
    """Any thread may send; one reads."""

    def __init__(self, connection, reader, send_key, receive_key):
        self._connection, self._reader = connection, reader
        self._out, self._in = Shannon(send_key), Shannon(receive_key)
        self._sent = self._received = 0
        self._lock = threading.Lock()

    def send(self, command, payload=b"", bad_mac=False):
        with self._lock:
            frame, mac = self._out.encrypt(self._sent, struct.pack(">BH", command, len(payload)) + payload)
            self._sent += 1
            self._connection.sendall(frame + bytes([mac[0] ^ bad_mac]) + mac[1:])

    def read(self):
        """The next (command, payload). Raises OSError at the end of the connection."""
        head = _read(self._reader, 3)
        command, size = struct.unpack(">BH", self._in.decrypt(self._received, head)[0])
        plain, mac = self._in.decrypt(self._received, head + _read(self._reader, size))
        self._received += 1
        expect(_read(self._reader, 4) == mac, "a frame with a wrong MAC")
        return command, plain[3:]
