import datetime
import socket

import pytest

from harness import wait_for
from harness.relay import Relay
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
    proxy = Relay(sandbox)
    web = WebDriver(sandbox, env={"https_proxy": "http://127.0.0.1:1"})
    assert web.call("fetch", url=server.url) == "fine"
    assert web.call("fetch", url=server.url, proxy=f"http://{proxy.address}") == "fine"
    assert proxy.targets == [server.address]


def test_without_a_ca_file_the_system_store_decides(sandbox, spotify):
    del spotify.settings["ca_file"]
    spotify.write_settings()

    def start_dealer():
        web = WebDriver(sandbox)
        web.call("sign_in", username=spotify.username, credentials=list(spotify.reusable_credentials))
        return web.call("dealer_start")

    with pytest.raises(CallFailed, match="certificate was refused"):
        start_dealer()
    sandbox.run("mount", "--bind", spotify.authority.file, "/etc/ssl/certs/ca-certificates.crt")
    assert start_dealer()


@pytest.fixture
def http2_log(spotify, sandbox):
    """The access log of an HTTP/2 server on port 8443, which answers "/7" with many sevens."""
    backend = spotify.https("behind nghttpx")
    backend.route("GET", r"/(\d)", lambda _, digit: digit.encode() * 70_000)
    certificate, log = spotify.authority.issue("127.0.0.1"), sandbox.root / "access"
    front = sandbox.start(
        "nghttpx", "--conf=/dev/null", "--single-process", "--no-ocsp", "--insecure", "--frontend=127.0.0.1,8443",
        f"--backend=127.0.0.1,{backend.port};;tls", f"--accesslog-file={log}", "--accesslog-format=$alpn $remote_port",
        certificate, certificate)
    front.wait_for_log("Listening on")
    return log


def test_a_connection_that_a_caller_gave_up_on_is_not_used_again(web, sandbox, http2_log):
    relay = Relay(sandbox, 8443)
    download = {"url": f"https://{relay.address}/1", "offset": 0, "length": 1}
    assert web.call("download", **download)[0] == 200
    relay.freeze()
    hopeless = web.begin("download", limit=8, **download)
    web.wait_out(8)
    assert web.finish(hopeless) == "given up"
    assert web.call("download", **download)[0] == 200


def test_concurrent_http2_downloads_all_finish_and_reuse_their_connections(web, http2_log):
    def begin(digit):
        return web.begin("download", url=f"https://127.0.0.1:8443/{digit}", offset=0, length=1)

    # Streams that share a connection stall about once in ten rounds.
    rounds = 40
    for _ in range(rounds):
        for digit, download in [(digit, begin(digit)) for digit in "1234"]:
            assert web.finish(download) == [200, "", digit * 70_000]
    wait_for(lambda: len(http2_log.read_text().splitlines()) == 4 * rounds, "the access log")
    connections = set(http2_log.read_text().splitlines())
    assert len(connections) <= 4 and all(connection.startswith("h2 ") for connection in connections)
