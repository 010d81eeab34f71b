"""Reading the update feed from a real HTTPS server."""

import contextlib
import http.server
import threading

from harness.driver import Driver
from peers.spotify.certificates import Authority

RELEASE = b'{"version": "1.4"}'
PAGES = {
    "/feed": (200, RELEASE),
    "/missing": (404, RELEASE),
    "/portal": (200, b"<html>Please log in</html>"),
    "/huge": (200, RELEASE + b" " * 1_000_000),
}


class Feed(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        status, body = PAGES.get(self.path, (302, b""))
        self.send_response(status)
        self.send_header("Location", self.path.removeprefix("/to/"))
        self.send_header("Content-Length", len(body))
        self.end_headers()
        with contextlib.suppress(OSError):
            self.wfile.write(body)


def serve(sandbox, tls=None):
    server = sandbox.enter_context(http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed))
    if tls:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, args=[0.02]).start()
    sandbox.callback(server.shutdown)
    return f"{'https' if tls else 'http'}://127.0.0.1:{server.server_port}"


def test_only_a_sound_answer_over_trusted_https_counts(sandbox):
    authority = Authority(sandbox.root)
    secure, plain = serve(sandbox, authority.server_context("127.0.0.1")), serve(sandbox)
    client = Driver(sandbox, "update_driver")

    def latest(address):
        return client.ask(f"fetch {address}", "latest ")

    assert latest(f"{secure}/feed") == "unknown"
    client.do(f"trust {authority.file}")
    assert latest(f"{secure}/feed") == "1.4"
    assert latest(f"{secure}/to/{secure}/feed") == "1.4"
    for address in ["", f"{plain}/feed", f"{secure}/to/{plain}/feed", f"{secure}/missing", f"{secure}/portal",
                    f"{secure}/huge"]:
        assert latest(address) == "unknown", address
