"""Pairing with a code, kept in a real Secret Service."""

import json
import os
import shutil
import uuid

import pytest

from harness import wait_for
from harness.engine import CORVANE, Engine, frame
from harness.keyring import Keyring
from peers.airplay import Reply, tlv8
from peers.airplay.pairing import Identity, Impostor

SERVICE = "dev.larkmoor.bridge.airplay-pairing"
CODE = "4821"
NEEDS_CODE = "receiver requires a pairing code (RTSP 470 to pair-setup)"
REVOKED = "receiver no longer recognises this computer's pairing and asks for a code again"


class Terminal:
    """Runs the commands against one receiver; each returns all that it printed."""

    def __init__(self, sandbox, receiver, program=(CORVANE,)):
        self._sandbox, self._receiver, self._program = sandbox, receiver, program

    def _run(self, command, *options, status, typed=""):
        result = self._sandbox.run(*self._program, command, "--host", self._receiver.address, *options,
                                   input=typed, check=False)
        assert result.returncode == status and "Sanitizer" not in result.stderr, result.stderr
        return result.stdout + result.stderr

    def pair(self, typed=CODE, status=0):
        return self._run("airplay-pair", typed=typed + "\n", status=status)

    def unpair(self, status=0):
        return self._run("airplay-unpair", status=status)

    def probe(self, seconds=0, status=0):
        return self._run("airplay-probe", "--seconds", seconds, status=status)


@pytest.fixture
def receiver(speakers):
    return speakers.add(code=CODE)


@pytest.fixture
def terminal(sandbox, receiver):
    return Terminal(sandbox, receiver)


def stored(keyring, receiver):
    return keyring.lookup(service=SERVICE, account=f"receiver:{receiver.identity.identifier}")


def changing(kind, change):
    """Changes one item of a pairing reply; None removes it."""
    def tamper(reply):
        items = tlv8.decode(reply.body)
        items[kind] = change(items[kind])
        reply.body = tlv8.encode({kind: value for kind, value in items.items() if value is not None})
    return tamper


def flip_a_bit(value):
    return value[:-1] + bytes([value[-1] ^ 1])


def test_a_pairing_from_the_first_demand_to_unpairing(sandbox, keyring, receiver, terminal):
    identifier = receiver.identity.identifier
    assert NEEDS_CODE in terminal.probe(status=1)
    assert "a code is four to eight digits" in terminal.pair("48 21", status=1)
    assert "the code is not the one the receiver is showing" in terminal.pair("0000", status=1)
    assert keyring.labels(service=SERVICE) == []

    assert f"paired with {receiver.address} ({identifier})\n" in terminal.pair(f" {CODE} ")
    assert json.loads(stored(keyring, receiver)) == {
        "v": 1, "identifier": identifier.encode().hex(), "public_key": receiver.identity.public_key.hex(),
        "name": receiver.address}
    controller = keyring.lookup(service=SERVICE, account="controller")
    seed = json.loads(controller)["seed"]
    on_disk = b"".join(path.read_bytes() for path in sandbox.root.rglob("*") if path.is_file())
    assert seed.encode() not in on_disk and bytes.fromhex(seed) not in on_disk

    keyring.restart()
    assert "verified this computer's pairing" in terminal.probe(seconds=1)
    assert receiver.session.playout.heard_frames > 0

    items = keyring.items(service=SERVICE)
    terminal.pair()
    # Replaced in place: a failure part of the way could otherwise lose the pairing.
    assert keyring.items(service=SERVICE) == items
    assert keyring.labels(service=SERVICE) == ["Larkmoor AirPlay pairing identity",
                                               f"Larkmoor AirPlay pairing: {receiver.address}"]
    for _ in range(2):
        assert f"forgot the pairing with {receiver.address} ({identifier})\n" in terminal.unpair()
    assert stored(keyring, receiver) is None
    assert keyring.lookup(service=SERVICE, account="controller") == controller
    assert NEEDS_CODE in terminal.probe(status=1)


def test_a_pairing_that_no_longer_holds_asks_for_a_code_until_a_new_one_replaces_it(keyring, receiver, terminal):
    identity = receiver.identity
    for undo in (identity.controllers.clear, lambda: setattr(identity, "key", Identity().key)):
        terminal.pair()
        undo()
        for _ in range(2):
            assert REVOKED in terminal.probe(status=1)
        assert stored(keyring, receiver)
    terminal.pair()
    assert json.loads(stored(keyring, receiver))["public_key"] == identity.public_key.hex()
    assert "verified this computer's pairing" in terminal.probe()


@pytest.mark.parametrize("claim, tamper", [
    ({"signature": bytes(64)}, {}),
    ({}, {}),
    ({"named": str(uuid.uuid4())}, {}),
    ({}, {"pair-verify M1": lambda _: Reply(body=tlv8.encode({tlv8.STATE: b"\x02", tlv8.ERROR: b"\x02"}))}),
], ids=["zero signature", "wrong signature", "another identifier", "refusal"])
def test_an_impostor_cannot_undo_a_pairing(sandbox, speakers, keyring, receiver, terminal, claim, tamper):
    terminal.pair()
    pairing = stored(keyring, receiver)
    impostor = speakers.add(code=CODE)
    impostor.identity = Impostor(receiver.identity, **claim)
    impostor.tamper = tamper
    assert REVOKED in Terminal(sandbox, impostor).probe(status=1)
    assert "pair-verify M1" in impostor.steps and "pair-verify M3" not in impostor.steps
    assert stored(keyring, receiver) == pairing
    assert "verified this computer's pairing" in terminal.probe(seconds=1)
    assert receiver.session.playout.heard_frames > 0


def test_a_garbled_verification_keeps_the_pairing(keyring, receiver, terminal):
    terminal.pair()
    for tamper, text in [
        (changing(tlv8.PUBLIC_KEY, lambda key: key[:31]), "pair-verify M2 is missing its public key"),
        (changing(tlv8.PUBLIC_KEY, lambda _: bytes(32)), "the receiver offered an unusable key"),
        (changing(tlv8.ENCRYPTED, flip_a_bit), "a pairing message could not be decrypted"),
        (lambda _: Reply(503), "receiver returned 503 for pair-verify M2"),
    ]:
        receiver.tamper = {"pair-verify M1": tamper}
        assert f"airplay probe failed: pairing: {text}" in terminal.probe(status=1)
    assert stored(keyring, receiver)


def test_a_receiver_that_fails_to_prove_itself_is_not_stored(keyring, receiver, terminal):
    for step, tamper, text in [
        ("POST /pair-pin-start", lambda _: Reply(403), "receiver would not show a code (RTSP 403 to pair-pin-start)"),
        ("pair-setup M1", changing(tlv8.SALT, lambda _: None), "pair-setup M2 is missing its salt"),
        ("pair-setup M3", changing(tlv8.PROOF, flip_a_bit), "srp: server proof did not verify"),
        ("pair-setup M3", lambda _: receiver.hang_up(), "the pairing session ended before the code arrived"),
        ("pair-setup M5", changing(tlv8.ENCRYPTED, flip_a_bit), "a pairing message could not be decrypted"),
    ]:
        receiver.tamper = {step: tamper}
        assert f"airplay pairing failed: {text}" in terminal.pair(status=1)
    assert stored(keyring, receiver) is None


def test_a_locked_keyring_is_an_error_and_loses_nothing(keyring, receiver, terminal):
    terminal.pair()
    before = keyring.lookup(service=SERVICE, account="controller"), stored(keyring, receiver)
    keyring.lock()
    assert "airplay pairing failed: keychain: " in terminal.pair(status=1)
    assert "airplay unpairing failed: keychain: " in terminal.unpair(status=1)
    keyring.restart()
    assert (keyring.lookup(service=SERVICE, account="controller"), stored(keyring, receiver)) == before


def test_a_keyring_that_does_not_answer_is_given_up(keyring, receiver, terminal):
    keyring.hang()
    assert "airplay pairing failed: keychain: no Secret Service is available: it did not answer within 3s" in \
        terminal.pair(status=1)


@pytest.mark.parametrize("bus", [False, True], ids=["no bus", "empty bus"])
def test_without_a_secret_service_only_transient_pairing_works(request, sandbox, receiver, terminal, bus):
    if bus:
        request.getfixturevalue("session_bus")
    assert "airplay pairing failed: keychain: no Secret Service is available" in terminal.pair(status=1)
    assert "pair-setup M5" not in receiver.steps and not any(sandbox.home.iterdir())
    assert NEEDS_CODE in terminal.probe(status=1)
    receiver.code = None
    terminal.probe()


def test_a_shown_code_expires(sandbox, receiver):
    sandbox.run_gtest("pairing_flow_tests", env={"RECEIVER": receiver.address})


def test_the_application_pairs_through_the_control_channel(sandbox, keyring, receiver):
    target = {"host": receiver.address, "name": "Küche"}
    engine = Engine(sandbox, session=False)
    control = engine.connect()
    control.command("select_output", kind="airplay", **target)
    control.expect("output.failed", cause="pairing_required")

    for code, event, fields in [("0000", "output.pairing_failed", {"cause": "wrong_code"}),
                                (CODE, "output.paired", {})]:
        control.command("pair_output", **target)
        control.expect("output.pairing_code_shown", name="Küche")
        control.command("submit_pairing_code", code=code)
        control.expect(event, name="Küche", **fields)
    assert "Larkmoor AirPlay pairing: Küche" in keyring.labels(service=SERVICE)

    control.command("pair_output", **target)
    control.command("cancel_pairing")
    assert control.command("submit_pairing_code", code=CODE)["payload"]["code"] == "no_pairing"

    engine.process.stop()
    control = Engine(sandbox, session=False).connect()
    control.command("select_output", kind="airplay", **target)
    control.expect("output.changed", kind="airplay", name="Küche")
    assert "pair-verify M3" in receiver.steps


def test_what_a_command_did_reaches_the_next_client_when_its_own_has_gone(sandbox, keyring, receiver):
    engine = Engine(sandbox, session=False)
    target = {"host": receiver.address, "name": "Küche"}
    control = engine.connect()
    for first, step, (name, payload), event in [
        (None, "POST /pair-pin-start", ("pair_output", target), "output.pairing_code_shown"),
        (("pair_output", target), "pair-setup M5", ("submit_pairing_code", {"code": CODE}), "output.paired"),
        (None, "RECORD", ("select_output", {"kind": "airplay", **target}), "output.changed"),
    ]:
        if first:
            control.command(first[0], **first[1])
        # The receiver holds its answer until the client has gone.
        receiver.tamper = {step: lambda _reply: receiver.answering.clear()}
        control.socket.sendall(frame({"v": 1, "type": f"command.{name}", "id": 1, "payload": payload}))
        wait_for(lambda: not receiver.answering.is_set(), step)
        control.close()
        receiver.tamper = {}
        receiver.answering.set()

        control = engine.connect()
        control.command("check_connection")
        assert [message["type"] for message in control.history] == ["engine.ready", event, "engine.ack"]
        assert control.history[1]["payload"]["name"] == "Küche"


def has_other_users():
    with open("/proc/self/uid_map") as ranges:
        return sum(int(line.split()[2]) for line in ranges) > 65534


@pytest.mark.skipif(not has_other_users(), reason="only root can become another user")
def test_an_ordinary_user_is_told_a_remedy_that_works_with_the_keyring(sandbox, session_bus, receiver):
    nobody = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
    sandbox.root.chmod(0o755)
    for folder in (sandbox.home, sandbox.runtime):
        os.chown(folder, 65534, 65534)
    program = shutil.copy(CORVANE, "/run/corvane")
    Keyring(sandbox, session_bus, wrapper=nobody)
    terminal = Terminal(sandbox, receiver, (*nobody, program))

    refusal = terminal.probe(status=1)
    assert "another process" not in refusal
    sudo, *remedy = refusal.split("`")[1].split()
    assert sudo == "sudo"
    sandbox.run(*remedy)

    terminal.pair()
    assert "verified this computer's pairing" in terminal.probe(seconds=1)
    assert receiver.session.playout.heard_frames > 0
