"""A session's access-point connection: login, keep-alive, reconnects and audio keys, on a driven clock."""

import itertools
import re
import socket
import threading

import pytest

from harness.waiting import wait_for
from harness.web_driver import CallFailed
from peers.spotify import Response
from peers.spotify.access_point import AES_KEY, COUNTRY_CODE, PONG_ACK, PRODUCT_INFO, Fault, Refusal

TRACK, FILE, KEY = "sixteen byte id!", "a twenty byte file!!", "a key, 16 bytes."
REPLACED = "Access-point connection replaced; session kept"
GIVEN_UP = "Could not replace the access-point connection; ending the session"
_countries = (f"X{number}" for number in itertools.count())


@pytest.fixture
def ap(core, spotify):
    """The access point, and credentials for it in the session's cache."""
    spotify.accounts.store_credentials(core.cache)
    return spotify.access_point


@pytest.fixture
def client(core, ap):
    """The access point's end of a connection that has been pinged and greeted."""
    core.call("connect")
    core.process.wait_for_log('Country: "SE"')
    return ap.clients[0]


def catch_up(core, client):
    """Returns once the session has handled all that was sent to it."""
    country = next(_countries)
    client.send(COUNTRY_CODE, country.encode())
    wait_for(lambda: core.call("state")["country"] == country, "the session to catch up")


def nth(items, count):
    wait_for(lambda: len(items) >= count, f"{count} of {items}")
    return items[count - 1]


def logged(core, text, count=1):
    wait_for(lambda: core.process.log.count(text) == count, f"{text!r} {count} times in the log")


def test_connect_fails_over_until_an_access_point_works(core, ap, spotify):
    spotify.endpoints["accesspoint"][:] = ["127.0.0.1:1", "unknown.invalid:443", *[ap.address] * 3]
    ap.script(Refusal.TRY_ANOTHER, Fault.HANG_UP, Fault.HANG_UP, Fault.HANG_UP, Fault.SHORT_SECRET)
    core.call("connect")
    assert re.findall(r"\] (\w+) .*another access point", core.process.log) == ["Try", "Try", "Instructed", "Try"]
    assert len(spotify.resolve.server.requests) == 1
    core.process.wait_for_log('Country: "SE"')
    state = core.call("state")
    assert (state["username"], state["attributes"]) == (spotify.username, ap.attributes)


def test_the_fallback_stands_in_for_the_resolve_service(core, ap, spotify):
    spotify.endpoints["accesspoint"][:] = ["127.0.0.1:1"]
    spotify.resolve.server.script("/", Response(503))
    core.call("connect")
    assert "Resolve access points error: Service unavailable" in core.process.log
    assert "127.0.0.1:1\"" not in core.process.log


@pytest.mark.parametrize("fault, connections, error", [
    (Fault.FORGED_SIGNATURE, 12, "Invalid state { server key verification failed }"),
    (Fault.TINY_LENGTH, 12, "Invalid state { invalid length of the key exchange answer }"),
    (Fault.HUGE_LENGTH, 12, "Invalid state { invalid length of the key exchange answer }"),
    (Fault.HANG_UP, 12, "Invalid state { early eof }"),
    (Fault.SILENCE, 12, "Deadline expired before operation could complete { timed out }"),
    (Refusal.TRY_ANOTHER, 6, "Permission denied { Login failed with reason: Try another access point }"),
    (Refusal.BAD_CREDENTIALS, 1, "Permission denied { Login failed with reason: Bad credentials }"),
    (Fault.INCOMPLETE_CHALLENGE, 12, "Invalid state { APResponseMessage is not initialized: it lacks "
                                     "challenge.field_50 }"),
    (Fault.WELCOME_WITHOUT_CREDENTIALS, 6, "Invalid state { APWelcome is not initialized: it lacks "
                                           "reusable_auth_credentials }"),
    (Fault.REFUSAL_WITHOUT_CODE, 6, "Invalid state { APLoginFailed is not initialized: it lacks error_code }"),
])
def test_connect_gives_up_with_the_last_error(core, ap, fault, connections, error):
    stored = (core.cache / "credentials.json").read_bytes()
    ap.script(*[fault] * 20)
    connecting = core.begin("connect")
    for _ in range(connections if fault is Fault.SILENCE else 0):
        core.wait_out(5)
    with pytest.raises(CallFailed) as failure:
        core.finish(connecting)
    assert str(failure.value) == error
    wait_for(lambda: [client.closed for client in ap.connections] == [True] * connections, "all to be closed")
    assert core.call("state")["username"] == ""
    assert (core.cache / "credentials.json").read_bytes() == stored


def test_a_proxy_tunnels_to_the_access_point(core, ap, spotify):
    def pipe(source, sink):
        with spotify.checking("proxy"):
            while data := source.recv(65536):
                sink.sendall(data)

    port = int(ap.address.split(":")[1])
    with socket.create_server(("127.0.0.1", 3128)) as proxy:
        core.call("new_session", cache=str(core.cache), proxy="http://user:secret@localhost:3128", port=port)
        connecting = core.begin("connect")
        for answer in b"", b"HTTP/1.1 200 O":  # The resolve request, then the first try.
            with proxy.accept()[0] as refused:
                refused.recv(1000)
                refused.sendall(answer)
        near, far = proxy.accept()[0], socket.create_connection(("127.0.0.1", port))
    assert near.recv(1000) == f"CONNECT {ap.address} HTTP/1.1\r\n\r\n".encode()
    near.sendall(b"HTTP/1.1 200 Connection established\r\nVia: test\r\n\r\n")
    for ends in (near, far), (far, near):
        threading.Thread(target=pipe, args=ends, daemon=True).start()
    core.finish(connecting)
    assert "Early EOF from proxy" in core.process.log


def test_keep_alive_follows_its_timings_and_each_silence_reconnects(core, ap):
    ap.keeps_alive = False
    core.call("connect")
    core.wait_out(20)
    logged(core, "keep-alive timed out while ExpectingPing")
    logged(core, REPLACED)

    client = ap.clients[1]
    client.ping(ahead=10_000)
    core.wait_for_timer(60)
    assert 9_800 < core.call("state")["time_delta"] <= 9_980
    core.call("advance", seconds=59)
    client.ping()
    core.wait_out(60)
    wait_for(lambda: client.pongs, "the pong")
    core.call("advance", seconds=19)
    client.send(PONG_ACK)
    core.wait_for_timer(80)
    assert client.pongs == 1

    client.ping()
    core.wait_out(60)
    core.wait_out(20)
    logged(core, "keep-alive timed out while ExpectingPongAck")
    logged(core, REPLACED, 2)


def test_damaged_packets_leave_the_session_working_and_a_bad_mac_reconnects(core, ap, client):
    event = b"\0\1s\1\0\1\0\3\x0a\1u"
    for command in range(256):
        for payload in b"", b"\xff", b"\0\0\0":
            client.send(command, payload)
    for size in range(len(event) + 1):
        client.send(0xB5, event[:size])
    client.send(PRODUCT_INFO, b"<product><name>a&amp;b</name><type>prem")
    catch_up(core, client)
    assert core.call("state")["attributes"] == {**ap.attributes, "name": "a&b"}
    client.send(PRODUCT_INFO, b"<product><type>premium</type></product>")
    catch_up(core, client)
    assert core.call("state")["attributes"] == {"type": "premium"}
    assert len(ap.connections) == 1

    client.send(COUNTRY_CODE, b"ZZ", bad_mac=True)
    logged(core, REPLACED)
    assert "MAC mismatch" in core.process.log and '"ZZ"' not in core.process.log
    wait_for(lambda: client.closed, "the old connection to close")


def test_an_account_without_premium_ends_the_process(core, ap):
    ap.attributes["type"] = "free"
    core.begin("connect")
    assert core.process.wait(30) == 1
    assert 'castora does not support "free" accounts.' in core.process.log


def test_a_reconnect_retries_and_the_new_connection_may_be_lost_at_once(core, ap, client):
    ap.keys[TRACK.encode(), FILE.encode()] = KEY.encode()
    ap.script(Refusal.TRY_ANOTHER, Fault.DROP_AFTER_WELCOME)
    core.call("refresh")
    core.call("refresh")
    core.wait_out(0.5)
    logged(core, REPLACED, 2)
    assert core.call("key", track=TRACK, file=FILE) == KEY
    assert re.findall(r"\(attempt (\d)\)", core.process.log) == ["1", "2", "1"]


@pytest.mark.parametrize("replaced", [True, False], ids=["in time", "too late"])
def test_a_key_asked_for_during_a_reconnect_waits_for_the_new_connection_as_long_as_for_its_answer(
        core, ap, client, replaced):
    ap.keys[TRACK.encode(), FILE.encode()] = KEY.encode()
    ap.script(Refusal.TRY_ANOTHER)
    core.call("refresh")
    core.wait_for_timer(0.5)
    asking = core.begin("key", track=TRACK, file=FILE)
    core.wait_for_timer(1.5)
    if replaced:
        core.call("advance", seconds=0.5)
    else:
        core.call("advance", seconds=1.5)
        logged(core, "audio key Timeout; key requests wait 2s")
        logged(core, REPLACED)
        core.wait_out(2)
    assert core.finish(asking) == KEY
    assert [request.client for request in ap.key_requests] == [ap.clients[1]]


def test_three_failed_attempts_end_the_session(core, ap, client):
    ap.script(Fault.NO_VERDICT, Refusal.BAD_CREDENTIALS, Fault.NO_VERDICT)
    client.drop()
    nth(ap.logins, 2)
    core.wait_out(8)
    core.wait_out(0.5)
    core.wait_out(1)
    nth(ap.logins, 4)
    assert not core.call("state")["invalid"]
    core.wait_out(8)
    logged(core, GIVEN_UP)
    assert core.call("state")["invalid"]
    core.call("refresh")
    core.call("advance", seconds=60)
    assert core.process.log.count("Reconnecting to AP") == 3


@pytest.mark.parametrize("ending", ["shutdown", "release_session"])
def test_a_session_that_ends_during_a_reconnect_is_left_without_a_connection(core, ap, client, ending):
    ap.script(Fault.NO_VERDICT)
    client.drop()
    nth(ap.logins, 2)
    core.call(ending)
    core.call("advance", seconds=60)
    wait_for(lambda: [client.closed for client in ap.connections] == [True] * 2, "both connections to close")
    assert core.process.log.count("Reconnecting to AP") == 1 and GIVEN_UP not in core.process.log


def test_keys_reach_their_requests_in_any_order_and_only_one_refusal_is_retried(core, ap, client):
    ap.answers_keys = False
    first, second, third = (core.begin("key", track=TRACK, file=name * 20) for name in "abc")
    nth(ap.key_requests, 3).client.send(AES_KEY, ap.key_requests[2].sequence + b"short")
    for request in ap.key_requests[1], ap.key_requests[0]:
        request.grant(request.file_id[:16])
    assert (core.finish(first), core.finish(second)) == ("a" * 16, "b" * 16)
    with pytest.raises(CallFailed, match="audio key of 5 bytes"):
        core.finish(third)

    refused = core.begin("key", track=TRACK, file=FILE)
    nth(ap.key_requests, 4).refuse(2)
    core.wait_out(2)
    nth(ap.key_requests, 5).refuse(1)
    with pytest.raises(CallFailed, match=re.escape("Service unavailable { audio key refused (0x0001) }")):
        core.finish(refused)

    # The next request waits at the gate, and its success opens it.
    held = core.begin("key", track=TRACK, file=FILE)
    core.wait_out(5)
    nth(ap.key_requests, 6).grant(KEY.encode())
    assert core.finish(held) == KEY
    core.begin("key", track=TRACK, file=FILE)
    nth(ap.key_requests, 7).refuse(2)
    core.wait_for_timer(2)


def test_an_unanswered_key_is_asked_for_four_times_and_a_late_answer_is_ignored(core, ap, client):
    ap.answers_keys = False
    asking = core.begin("key", track=TRACK, file=FILE)
    for wait in 1.5, 2, 1.5, 5, 1.5, 10:
        core.wait_out(wait)
    nth(ap.key_requests, 1).grant(KEY.encode())
    logged(core, "sequence 0 not pending")
    core.wait_out(1.5)
    with pytest.raises(CallFailed, match=re.escape("Operation aborted { audio key response timeout }")):
        core.finish(asking)
    assert nth(ap.key_requests, 4).sequence == b"\0\0\0\3"
    logged(core, "audio key Timeout; key requests wait 20s")
