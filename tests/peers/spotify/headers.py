from .violations import expect

USER_AGENT = "Spotify/124200290 OSX/0 (castora-5c7f2a9)"
PROTOBUF = "application/x-protobuf"


def expect_headers(request, server, wanted):
    """The request has exactly these headers besides the host and the user agent; `...` allows any value."""
    wanted = {"host": server.address, "user-agent": USER_AGENT, **wanted}
    expect(request.headers.keys() == wanted.keys(), f"headers {sorted(request.headers)}, wanted {sorted(wanted)}")
    for name, value in wanted.items():
        expect(value in (..., request.headers[name]), f"{name} is {request.headers[name]!r}, wanted {value!r}")
