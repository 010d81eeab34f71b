"""The client-token and login5 services. Each sets a hash-cash challenge before it grants anything."""

import hashlib
import os
import re

from .headers import PROTOBUF, expect_headers
from .protobuf import Message, encode
from .violations import expect

ZERO_BITS = 10


def _expect_hash_cash(context, prefix, suffix):
    expect(len(suffix) == 16, f"a suffix of {len(suffix)} bytes")
    seed = int.from_bytes(hashlib.sha1(context).digest()[12:])
    expect((int.from_bytes(suffix[:8]) - int.from_bytes(suffix[8:])) % 2**64 == seed, "a suffix for another context")
    expect(int.from_bytes(hashlib.sha1(prefix + suffix).digest()) % 2**ZERO_BITS == 0, "an unsolved challenge")


class ClientTokens:
    PATH = "/v1/clienttoken"

    def __init__(self, service):
        self.granted = []
        self.device_ids = []
        self.refresh_after = 7200
        self._service = service
        self._prefixes = {}
        self.server = service.https("client tokens")
        self.server.route("POST", self.PATH, self._answer)
        service.settings["client_token_host"] = self.server.address

    def challenge(self):
        state, prefix = os.urandom(8).hex(), os.urandom(16)
        self._prefixes[state] = prefix
        return encode({1: 2, 3: {1: state, 2: {1: 3, 4: {1: ZERO_BITS, 2: prefix.hex()}}}})

    def _answer(self, request):
        expect_headers(request, self.server, {"accept": PROTOBUF, "content-length": ...})
        message = Message(request.body)
        kind = message.integer(1)
        expect(kind in (1, 2) and message.numbers == {1, kind + 1}, f"request {message}")
        return self._describe(message.message(2)) if kind == 1 else self._grant(message.message(3))

    def _describe(self, client):
        expect((client.text(1), client.text(2)) == ("1.2.52.442", self._service.client_id), f"client {client}")
        mac = client.message(3).message(1).message(3)
        expect(mac.text(1) and (mac.text(2), mac.text(3)) == ("iMac21,1", "aarch64"), f"platform {mac}")
        expect(client.message(3).text(2), "no device id")
        self.device_ids.append(client.message(3).text(2))
        return self.challenge()

    def _grant(self, answers):
        prefix = self._prefixes.pop(answers.text(1), None)
        expect(prefix, "an answer to no challenge")
        [answer] = answers.messages(2)
        suffix = answer.message(4).text(1)
        expect(answer.integer(1) == 3 and re.fullmatch("[0-9A-F]{32}", suffix), f"answer {answer}")
        _expect_hash_cash(b"", prefix, bytes.fromhex(suffix))
        token = f"client-secret-{os.urandom(8).hex()}"
        self.granted.append(token)
        return encode({1: 1, 2: {1: token, 2: 1216800, 3: self.refresh_after, 4: {1: "spotify.com"}}})


class Login5:
    PATH = "/v3/login"

    def __init__(self, service):
        self.granted = []
        self.expires_in = 3600
        # The service's tokens are its own to shape: a test may give them characters that a URL must escape.
        self.token_prefix = "access-secret-"
        self._service = service
        self._prefixes = {}
        self.server = service.https("login5")
        self.server.route("POST", self.PATH, self._answer)
        service.settings["login5_host"] = self.server.address

    def challenge(self):
        context, prefix = os.urandom(24), os.urandom(16)
        self._prefixes[context] = prefix
        return encode({3: {1: {1: {1: prefix, 2: ZERO_BITS}}}, 5: context})

    def _answer(self, request):
        service = self._service
        expect_headers(request, self.server, {"accept": PROTOBUF, "client-token": ..., "content-length": ...})
        expect(request.headers["client-token"] in service.client_tokens.granted, "an unknown client token")
        login = Message(request.body)
        client, stored = login.message(1), login.message(100)
        expect(client.text(1) == service.client_id and client.text(2) in service.client_tokens.device_ids,
               f"client {client}")
        if (stored.text(1), stored.bytes(2)) != (service.username, service.reusable_credentials):
            return encode({2: 1})
        if login.numbers == {1, 100}:
            return self.challenge()

        prefix = self._prefixes.pop(login.bytes(2), None)
        expect(prefix, "a login context that was never given out")
        solution = login.message(3).messages(1)[-1].message(1)
        _expect_hash_cash(login.bytes(2), prefix, solution.bytes(1))
        expect(2 in solution and 0 <= solution.message(2).integer(2) < 10**9, "no time for the solution")
        token = f"{self.token_prefix}{os.urandom(8).hex()}"
        self.granted.append(token)
        return encode({1: {1: service.username, 2: token, 4: self.expires_in}})
