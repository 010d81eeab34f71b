"""Pair-setup, transient or with a code, and pair-verify."""

import re
import uuid

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey

from . import srp, tlv8
from .tlv8 import ENCRYPTED, ERROR, FLAGS, IDENTIFIER, METHOD, PROOF, PUBLIC_KEY, SALT, SIGNATURE, STATE
from .wire import Reply, Violation, derive, require, seal, unseal

TRANSIENT_CODE = "7164"
AUTHENTICATION = b"\x02"
UUID4 = r"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"


def _public(private_key):
    return private_key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def _verify(public_key, signature, message):
    try:
        Ed25519PublicKey.from_public_bytes(public_key).verify(signature, message)
    except InvalidSignature:
        raise Violation("the controller's signature does not verify") from None


def _fields(items, *kinds):
    require(tuple(items) == kinds, f"TLV8 items {tuple(items)} in place of {kinds}")
    return items.values()


def _answer(state, items):
    return Reply(body=tlv8.encode({STATE: bytes([state]), **items}))


class Identity:
    """What a receiver keeps for good: its own key, and the controllers it has paired with."""

    def __init__(self):
        self.identifier = str(uuid.uuid4())
        self.key = Ed25519PrivateKey.generate()
        self.controllers = {}

    @property
    def public_key(self):
        return _public(self.key)

    def prove(self, ours, theirs):
        """What pair-verify M2 seals: who this receiver is, signed over both ephemeral keys."""
        name = self.identifier.encode()
        return {IDENTIFIER: name, SIGNATURE: self.key.sign(ours + name + theirs)}


class Impostor(Identity):
    """Another receiver's identity as far as any host can copy it: the `pi` and `pk` of its GET /info.

    Lacking that receiver's key, it signs pair-verify with a key of its own or sends `signature`, and names
    itself `named` there, the copied identifier unless given.
    """

    def __init__(self, victim, named=None, signature=None):
        super().__init__()
        self.identifier, self._copied_key = victim.identifier, victim.public_key
        self._named, self._signature = named, signature

    @property
    def public_key(self):
        return self._copied_key

    def prove(self, ours, theirs):
        name = (self._named or self.identifier).encode()
        return {IDENTIFIER: name, SIGNATURE: self._signature or self.key.sign(ours + name + theirs)}


class Pairing:
    """The exchanges of one connection. `secret` appears once the connection is to be encrypted."""

    def __init__(self, identity, code):
        self._identity, self._code = identity, code
        self._code_shown = self._transient = False
        self._srp = self._ephemeral = None
        self.secret = None

    def show_code(self):
        self._code_shown = self._code is not None
        return Reply(200 if self._code_shown else 403)

    def setup_m1(self, items, kind):
        self._transient = kind == "4"
        flags = {FLAGS: b"\x10\0\0\0"} if self._transient else {}
        require(items == {STATE: b"\x01", METHOD: b"\0", **flags}, f"pair-setup M1 of kind {kind}: {items}")
        if self._transient and self._code is not None:
            return Reply(470)
        require(self._transient or self._code_shown, "pair-setup before a code was asked for")
        self._srp = srp.Server(TRANSIENT_CODE if self._transient else self._code)
        return _answer(2, {SALT: self._srp.salt, PUBLIC_KEY: self._srp.public})

    def setup_m3(self, items, kind):
        require(self._srp and self._transient == (kind == "4"), "pair-setup M3 out of turn")
        _, public, proof = _fields(items, STATE, PUBLIC_KEY, PROOF)
        answer = self._srp.check(public, proof)
        if answer is None:
            require(not self._transient, "wrong proof of the transient code")
            self._srp = None
            return _answer(4, {ERROR: AUTHENTICATION})
        if self._transient:
            self.secret = self._srp.key
        return _answer(4, {PROOF: answer})

    def setup_m5(self, items, kind):
        require(kind == "3" and self._srp and self._srp.key, "pair-setup M5 out of turn")
        _, sealed = _fields(items, STATE, ENCRYPTED)
        key, theirs, ours = (derive(self._srp.key, f"Pair-Setup-{use}-Salt", f"Pair-Setup-{use}-Info")
                             for use in ("Encrypt", "Controller-Sign", "Accessory-Sign"))
        name, public, signature = _fields(tlv8.decode(unseal(key, b"PS-Msg05", sealed)),
                                          IDENTIFIER, PUBLIC_KEY, SIGNATURE)
        require(re.fullmatch(UUID4, name.decode()), f"controller identifier {name}")
        _verify(public, signature, theirs + name + public)
        self._identity.controllers[name] = public

        name, public = self._identity.identifier.encode(), self._identity.public_key
        proof = {IDENTIFIER: name, PUBLIC_KEY: public, SIGNATURE: self._identity.key.sign(ours + name + public)}
        return _answer(6, {ENCRYPTED: seal(key, b"PS-Msg06", tlv8.encode(proof))})

    def verify_m1(self, items, kind):
        require(kind == "3", "pair-verify of the wrong kind")
        _, theirs = _fields(items, STATE, PUBLIC_KEY)
        private = X25519PrivateKey.generate()
        ours, shared = _public(private), private.exchange(X25519PublicKey.from_public_bytes(theirs))
        key = derive(shared, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info")
        self._ephemeral = theirs, ours, shared, key
        proof = self._identity.prove(ours, theirs)
        return _answer(2, {PUBLIC_KEY: ours, ENCRYPTED: seal(key, b"PV-Msg02", tlv8.encode(proof))})

    def verify_m3(self, items, kind):
        require(kind == "3" and self._ephemeral, "pair-verify M3 out of turn")
        theirs, ours, shared, key = self._ephemeral
        _, sealed = _fields(items, STATE, ENCRYPTED)
        name, signature = _fields(tlv8.decode(unseal(key, b"PV-Msg03", sealed)), IDENTIFIER, SIGNATURE)
        if name not in self._identity.controllers:
            return _answer(4, {ERROR: AUTHENTICATION})
        _verify(self._identity.controllers[name], signature, theirs + name + ours)
        self.secret = shared
        return _answer(4, {})
