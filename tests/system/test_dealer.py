import contextlib
import os
import pathlib
import socket
import threading

import pytest

from harness import wait_for
from harness.relay import Relay
from harness.web_driver import CallFailed, WebDriver
from peers.spotify import Authority, Response, websocket
from peers.spotify.protobuf import encode

VOLUME = "hm://connect-state/v1/connect/volume"
LIMIT = 64 << 20


@pytest.fixture
def dealer(web, spotify):
    web.call("dealer_register")
    return spotify.dealer


def settled(connection):
    """Returns once the client has pinged and has read everything sent so far, the pong included."""
    wait_for(lambda: connection.pings, "the first ping")
    assert connection.command("pause")
    return connection


def test_each_command_reaches_the_handler_and_is_answered_once(web, dealer):
    assert web.call("dealer_start")
    connection = dealer.connection()
    track = {"uri": "spotify:track:a"}
    commands = {
        "transfer": {"options": {}, "from_device_identifier": "phone", "data": ""},
        "play": {"context": {}, "play_origin": {}, "options": {}},
        "seek_to": {"value": 1, "position": 2},
        "add_to_queue": {"track": track},
        "set_queue": {"next_tracks": [track], "prev_tracks": [], "queue_revision": "1"},
        "update_context": {"context": {}},
        **dict.fromkeys(["set_shuffling_context", "set_repeating_track", "set_repeating_context"], {"value": True}),
        **dict.fromkeys(["pause", "resume", "skip_next", "skip_prev", "set_options"], {}),
    }
    for endpoint, members in commands.items():
        assert connection.command(endpoint, **members)
    wait_for(lambda: web.events == [f"endpoint: {endpoint}" for endpoint in commands], "every command")

    unanswered = connection.send_command({}, sender="ignored"), connection.request(b"no envelope")
    assert not connection.command("pause", sender="refused")
    assert not connection.command("pause", sender="forgotten")
    for ident in "hm://connect-state/v1/player", "unroutable":
        assert not connection.reply_to(connection.send_command({}, ident=ident))
    assert not connection.replies.keys() & unanswered
    assert dealer.server_names == ["localhost"]


def test_the_token_reaches_the_dealer_as_the_service_gave_it(web, dealer, spotify):
    spotify.login5.token_prefix = "access-secret&access_token=other#+ %/"
    assert web.call("dealer_start")
    assert dealer.connection().token == spotify.login5.granted[-1]
    assert spotify.login5.granted[-1].startswith(spotify.login5.token_prefix)


def test_malformed_deep_and_oversized_messages_leave_the_dealer_working(web, dealer):
    web.call("dealer_start")
    connection = dealer.connection()
    deep = b"[" * 100_000 + b"]" * 100_000
    push = b'{"type":"message","uri":"%s","payloads":[%%s]}' % VOLUME.encode()
    for frame in b"{", b'{"type":"pong"}', push % deep, push % b'"not base64"', push % b"[8,1]" + b" " * LIMIT:
        connection.send(websocket.TEXT, frame)
    connection.send(websocket.BINARY, push % b"[8,1]")
    connection.send(websocket.PING, b"there?")
    connection.request(deep)
    connection.push(VOLUME, encode({1: 1, 99: bytes(LIMIT)}))
    connection.push(VOLUME, {"volume": 1})
    connection.push(VOLUME + "/below", encode({1: 42, 99: bytes(100_000)}))

    wait_for(lambda: len(web.events) >= 2 and connection.pongs, "the two pushes that can be delivered", timeout=90)
    assert web.events == ['Service unavailable { received unexpected data Json({"volume":1}) }', "volume 42"]
    assert connection.pongs == [b"there?"]
    assert connection.command("pause") and len(dealer.connections) == 1


def test_a_withheld_pong_leads_to_back_off_and_a_reconnect_with_a_fresh_token(web, dealer, spotify):
    spotify.login5.expires_in, dealer.silent = 11, True
    web.call("dealer_start")
    first = dealer.connection()
    dealer.server.script("/", *[Response(503)] * 5)
    web.wait_out(3)
    wait_for(lambda: first.close_received, "the close frame")
    assert not web.call("dealer_connected")

    dealer.silent = False
    for failures, delay in enumerate([1, 2, 4, 8, 10], start=2):
        web.wait_out(delay)
        web.process.wait_for_log(f"Dealer connection attempt {failures} failed: .*503")
    web.wait_for_timer(10)
    web.call("dealer_probe")
    second = settled(dealer.connection(2))
    assert web.call("dealer_connected") and second.token == spotify.login5.granted[-1] != first.token
    assert "Dealer connected again after 6 failed attempt(s)" in web.process.log

    # A connection that has lasted is replaced at once, and the count starts again.
    web.call("advance", seconds=10)
    second.send(websocket.CLOSE)
    second.drop()
    settled(dealer.connection(3)).drop()
    web.wait_out(1)
    settled(dealer.connection(4))


def test_pings_come_every_30_seconds_and_a_probe_restarts_the_period(web, dealer):
    web.call("dealer_start")
    connection = settled(dealer.connection())
    web.wait_out(3)
    web.wait_out(27)
    wait_for(lambda: connection.pings == 2, "the second ping")
    settled(connection)
    web.call("advance", seconds=10)
    web.call("dealer_probe")
    wait_for(lambda: connection.pings == 3, "the probe")
    settled(connection)
    web.wait_out(3)
    web.wait_for_timer(27)


@pytest.mark.parametrize("silent", [False, True])
def test_closing_ends_the_streams_and_frees_the_session(web, dealer, silent):
    web.call("dealer_start")
    connection = settled(dealer.connection())
    dealer.silent = silent
    closing = web.begin("dealer_close")
    web.call("release_session")
    wait_for(lambda: connection.close_received, "the close frame")
    if silent:
        web.wait_out(3)
    assert not web.finish(closing)
    web.process.wait_for_log("drop Session")
    wait_for(lambda: connection.ended and web.events[-1] == "end", "the end of the connection and the subscription")
    assert ("Error while closing" in web.process.log) == silent


def test_closing_during_the_start_leaves_no_dealer(web, dealer):
    dealer.server.script("/", lambda _: wait_for(lambda: "end" in web.events, "the close") and Response(503))
    starting = web.begin("dealer_start")
    wait_for(lambda: dealer.server.requests, "the upgrade request")
    web.call("dealer_close")
    with pytest.raises(CallFailed, match="Websocket couldn't be started because: .*closed"):
        web.finish(starting)
    for op in "dealer_start", "dealer_register":
        with pytest.raises(CallFailed, match="Builder wasn't available"):
            web.call(op)
    web.call("release_session")
    web.process.wait_for_log("drop Session")


@pytest.mark.parametrize("fault", ["untrusted", "wrong host"])
def test_a_bad_certificate_never_sees_the_token(web, dealer, spotify, sandbox, fault):
    dealer.server.tls = (Authority(sandbox.folder("stranger"), "stranger").server_context("localhost")
                         if fault == "untrusted" else spotify.authority.server_context("other.example"))
    with pytest.raises(CallFailed, match="the server's certificate was refused"):
        web.call("dealer_start")
    assert not dealer.server.requests


def test_a_peer_that_never_answers_runs_into_the_connect_limit(web, dealer, spotify):
    with socket.create_server(("127.0.0.1", 0)) as mute:
        spotify.endpoints["dealer"] = [f"127.0.0.1:{mute.getsockname()[1]}"]
        starting = web.begin("dealer_start")
        with mute.accept()[0]:
            web.wait_out(10)
            with pytest.raises(CallFailed, match="connecting to the dealer took longer than 10s"):
                web.finish(starting)


def test_a_name_whose_first_address_refuses_is_reached_at_its_next(web, dealer, sandbox):
    """As on most machines, where localhost is ::1 as well; the dealer listens on 127.0.0.1 alone."""
    hosts = sandbox.root / "hosts"
    hosts.write_text("::1 localhost\n127.0.0.1 localhost\n")
    sandbox.run("mount", "--bind", hosts, "/etc/hosts")
    assert web.call("dealer_start")
    assert settled(dealer.connection())
    assert "could not connect to ::1" in web.process.log


def test_a_token_that_never_comes_runs_into_the_address_limit(web, dealer, spotify):
    spotify.login5.server.script(".*", Response(200, [], {"content-length": 8}))
    starting = web.begin("dealer_start")
    web.wait_out(10)
    with pytest.raises(CallFailed, match="resolving the dealer address and token took longer than 10s"):
        web.finish(starting)


def test_the_socket_can_be_tunnelled_or_plain_but_speaks_no_other_scheme(web, dealer, sandbox):
    address = f"{dealer.server.address}/?access_token={web.call('auth_token')}"
    proxy = Relay(sandbox)
    assert "Connection-Id" in web.call("web_socket", url=f"wss://{address}", proxy=f"http://{proxy.address}")
    assert proxy.targets == [dealer.server.address]

    dealer.server.tls = None
    assert "Connection-Id" in web.call("web_socket", url=f"ws://{address}")
    with pytest.raises(CallFailed, match="^Invalid state .* not a valid WebSocket URL"):
        web.call("web_socket", url=f"http://{address}")


def test_the_stand_in_keeps_no_socket_of_a_session_that_ended(sandbox, spotify):
    """A long test run starts hundreds of sessions against stand-ins in one process."""

    def sockets():
        links = []
        for descriptor in pathlib.Path("/proc/self/fd").iterdir():
            with contextlib.suppress(OSError):  # the one that listed the folder
                links.append(os.readlink(descriptor))
        return sum(link.startswith("socket:") for link in links)

    baseline = None
    for _ in range(12):
        driver = WebDriver(sandbox)
        driver.call("sign_in", username=spotify.username, credentials=list(spotify.reusable_credentials))
        driver.call("dealer_register")
        driver.call("dealer_start")
        connection = settled(spotify.dealer.connection())
        assert driver.quit() == 0
        wait_for(lambda: connection.ended, "the end of the connection")
        if baseline is None:
            baseline = sockets()
        else:
            wait_for(lambda: sockets() <= baseline, f"no more than the {baseline} sockets open after the first session")


def test_the_stand_in_takes_a_burst_of_pushes_that_its_client_reads_only_afterwards():
    """Another client moving the volume 4000 times while the device reads nothing, as a real dealer allows."""
    ours, theirs = socket.socketpair()
    connection = websocket.WebSocket()
    threading.Thread(target=lambda: list(connection.frames(ours)), daemon=True).start()
    pushes = threading.Thread(target=lambda: [connection.send(websocket.TEXT, b"%d" % n) for n in range(4000)],
                              daemon=True)
    pushes.start()
    pushes.join(30)
    assert not pushes.is_alive(), "a push did not return"

    received = bytearray()
    with theirs:
        while len(received) < sum(2 + len(b"%d" % n) for n in range(4000)):
            received += theirs.recv(65536)
        wait_for(connection.delivered, "the stand-in to count every frame as delivered")
    frames = []
    while received:
        size = received[1]
        frames.append(bytes(received[2:2 + size]))
        del received[:2 + size]
    assert frames == [b"%d" % n for n in range(4000)]
