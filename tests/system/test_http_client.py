import contextlib
import datetime
import socket
import threading

import pytest

from harness import wait_for
from harness.web_driver import CallFailed, WebDriver
from peers.spotify import Authority, Response
from peers.spotify.headers import expect_headers
from peers.spotify.https import hang_up


@pytest.fixture
def server(spotify):
    server = spotify.https("plain")
    server.route("GET", "/.*", lambda request: expect_headers(request, server, {}) or b"fine")
    return server


def test_a_429_is_waited_out_only_when_it_names_a_short_wait(web, server):
    server.script("/", *(Response(429, headers={"Retry-After": seconds}) for seconds in (10, 2, 11)))
    fetch = web.begin("fetch", url=server.url)
    web.wait_out(10)
    web.wait_out(2)
    with pytest.raises(CallFailed, match="^Resource has been exhausted { Response status code: 429 Too Many Requests }$"):
        web.finish(fetch)
    assert len(server.requests) == 3

    def busy(_request):
        # The driver's calendar is ahead by the 12 s that it has waited.
        soon = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=12 + 9)
        return Response(429, headers={"X-RateLimit-Next": soon.isoformat()})

    server.script("/", busy)
    fetch = web.begin("fetch", url=server.url)
    wait_for(lambda: web.process.log.count("Rate limited by service") == 3, "the third wait")
    web.call("advance", seconds=10)
    assert web.finish(fetch) == "fine"


def test_answers_that_are_not_a_whole_success_are_errors(web, server):
    server.script("/", Response(204))
    assert web.call("fetch", url=server.url) == ""
    for answer, error in [
        (Response(301, headers={"Location": "/elsewhere"}), "not found { Response status code: 301 Moved Permanently }"),
        (Response(200, [b"half"], {"content-length": 8}, takeover=lambda _: None), "data loss"),
        (hang_up, "^Unknown error { the connection failed"),
    ]:
        server.script("/", answer)
        with pytest.raises(CallFailed, match=error):
            web.call("fetch", url=server.url)
    with pytest.raises(CallFailed, match="invalid argument"):
        web.call("fetch", url="file:///etc/passwd")


def test_untrusted_and_wrong_host_certificates_are_refused(web, server, spotify, sandbox):
    stranger = Authority(sandbox.folder("stranger"), "stranger")
    for server.tls in stranger.server_context(server.host), spotify.authority.server_context("other.example"):
        with pytest.raises(CallFailed) as failure:
            web.call("fetch", url=f"{server.url}/login")
        assert str(failure.value) == "Service unavailable { could not connect: the server's certificate was refused }"
    assert not server.requests


def test_a_silent_server_and_a_stalled_answer_run_into_their_limits(web, server):
    with socket.create_server(("127.0.0.1", 0)) as mute, pytest.raises(CallFailed, match="could not connect in time"):
        web.call("fetch", url=f"https://127.0.0.1:{mute.getsockname()[1]}", connect_timeout=1)

    server.script("/", Response(200, [], {"content-length": 8}))
    with pytest.raises(CallFailed, match="^Deadline expired .* stalled"):
        web.call("fetch", url=server.url, stall_timeout=1)


def test_only_the_configured_proxy_is_used(sandbox, server):
    def pipe(source, sink):
        with contextlib.suppress(OSError):
            while data := source.recv(65536):
                sink.sendall(data)

    web = WebDriver(sandbox, env={"https_proxy": "http://127.0.0.1:1"})
    assert web.call("fetch", url=server.url) == "fine"

    with socket.create_server(("127.0.0.1", 0)) as proxy:
        fetch = web.begin("fetch", url=server.url, proxy=f"http://127.0.0.1:{proxy.getsockname()[1]}")
        client, upstream = proxy.accept()[0], socket.create_connection(("127.0.0.1", server.port))
    assert client.recv(65536).startswith(f"CONNECT {server.address} ".encode())
    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    for ends in (client, upstream), (upstream, client):
        threading.Thread(target=pipe, args=ends, daemon=True).start()
    assert web.finish(fetch) == "fine"


def test_concurrent_http2_downloads_all_finish_and_reuse_their_connections(web, spotify, sandbox):
    backend = spotify.https("behind nghttpx")
    backend.route("GET", r"/(\d)", lambda _, digit: digit.encode() * 70_000)
    certificate, log = spotify.authority.issue("127.0.0.1"), sandbox.root / "access"
    front = sandbox.start(
        "nghttpx", "--conf=/dev/null", "--single-process", "--no-ocsp", "--insecure", "--frontend=127.0.0.1,8443",
        f"--backend=127.0.0.1,{backend.port};;tls", f"--accesslog-file={log}", "--accesslog-format=$alpn $remote_port",
        certificate, certificate)
    front.wait_for_log("Listening on")

    def begin(digit):
        return web.begin("download", url=f"https://127.0.0.1:8443/{digit}", offset=0, length=1)

    # Streams that share a connection stall about once in ten rounds.
    rounds = 40
    for _ in range(rounds):
        for digit, download in [(digit, begin(digit)) for digit in "1234"]:
            assert web.finish(download) == [200, "", digit * 70_000]
    wait_for(lambda: len(log.read_text().splitlines()) == 4 * rounds, "the access log")
    connections = set(log.read_text().splitlines())
    assert len(connections) <= 4 and all(connection.startswith("h2 ") for connection in connections)
