import pytest

from harness import wait_for
from harness.web_driver import CallFailed
from peers.spotify import Response
from peers.spotify.protobuf import encode

ANY = ".*"
DEVICE = "/connect-state/v1/devices/[^/]+"


@pytest.fixture
def api(spotify):
    """Takes the place of the Connect service: checks how a request is sent, but not what it says."""
    route = spotify.web_api.route
    route("PUT", DEVICE, lambda _: b"cluster", protobuf=True, connection_id=True)
    route("PUT", DEVICE + "/inactive", lambda _: Response(204), connection_id=True, query=["notify"])
    route("DELETE", DEVICE, lambda _: b"removed")
    route("POST", "/connect-state/v1/connect/transfer/from/a/to/b", lambda _: b"", market=False)
    return spotify.web_api.server


def test_a_cold_start_meets_both_challenges_and_later_requests_reuse_everything(web, spotify, api):
    web.call("connect")
    wait_for(lambda: web.call("country"), "the country")
    assert web.call("put_state") == "cluster"
    web.call("put_inactive")
    web.call("delete_state")
    web.call("transfer")
    web.call("transfer", options=True)

    put, inactive, _, bare_transfer, transfer = api.requests
    assert put.path.endswith(spotify.client_tokens.device_ids[0]) and put.body == encode({4: True})
    assert inactive.query[0] == ("notify", "false") and put.query[-1] != inactive.query[-1]
    assert dict(inactive.query)["country"] == spotify.country
    assert bare_transfer.body == b""
    assert transfer.body == rb'{"transfer_options":{"restore_paused":"pause","retain_session":"\"kept\""}}'
    for server in spotify.client_tokens.server, spotify.login5.server:
        assert (len(server.requests), server.connections) == (2, 1)
    assert api.connections == 1

    web.call("set_connection_id", value="id\r\nx-smuggled: 1")
    with pytest.raises(CallFailed, match="invalid argument"):
        web.call("put_state")


def test_each_token_is_renewed_when_its_own_time_is_up(web, spotify, api):
    def granted_after(seconds):
        web.call("advance", seconds=seconds)
        web.call("delete_state")
        assert api.requests[-1].headers["authorization"].endswith(spotify.login5.granted[-1])
        return len(spotify.login5.granted), len(spotify.client_tokens.granted)

    # Negative lifetimes stand for one hour and two.
    spotify.login5.expires_in = spotify.client_tokens.refresh_after = -1
    assert [granted_after(seconds) for seconds in (0, 3000, 591, 3000, 600)] == [(1, 1), (1, 1), (2, 1), (2, 1), (3, 2)]


def test_only_unavailable_and_slow_services_are_retried(web, api):
    for status, retried in {408: True, 421: True, 451: True, 500: True, 503: True, 504: True,
                            401: False, 403: False, 404: False, 429: False, 502: False}.items():
        api.script(ANY, Response(status))
        if retried:
            assert web.call("delete_state") == "removed"
        else:
            with pytest.raises(CallFailed, match=f"Response status code: {status} "):
                web.call("delete_state")


def test_ten_tries_go_to_four_servers_and_the_last_is_kept(web, spotify):
    servers = [spotify.https(f"failing {number}") for number in range(5)]
    for server in servers:
        server.route("DELETE", DEVICE, lambda _: Response(503))
    servers[1].close()
    spotify.endpoints["spclient"] = [server.address for server in servers]

    with pytest.raises(CallFailed, match="503"):
        web.call("delete_state")
    assert [len(server.requests) for server in servers] == [3, 0, 3, 1, 0]
    servers[3].script(ANY, Response(200))
    web.call("delete_state")
    assert len(servers[3].requests) == 2


def test_a_request_goes_on_without_a_client_token_but_login_does_not(web, spotify, api):
    spotify.client_tokens.server.script(ANY, Response(500))
    with pytest.raises(CallFailed, match="500"):
        web.call("delete_state")
    assert not api.requests and not spotify.login5.server.requests

    spotify.client_tokens.refresh_after, spotify.web_api.needs_client_token = 100, False
    web.call("auth_token")
    web.call("advance", seconds=100)
    spotify.client_tokens.server.script(ANY, Response(500))
    web.call("delete_state")
    assert "client-token" not in api.requests[0].headers


def test_client_token_failures(web, spotify):
    tokens = spotify.client_tokens
    exhausted = "Unable to solve any of 3 hash cash challenges"
    for answers, error in [
        ([encode({1: 1, 2: {3: 60}})], "empty client token"),
        ([b""], "Unknown client token response type: RESPONSE_UNKNOWN"),
        ([encode({1: 7})], "No client token response type"),
        ([encode({1: 2})], "No challenges found"),
        ([encode({1: 2, 3: {2: {4: {2: "xy"}}}})], "Unable to decode hash cash challenge"),
        ([tokens.challenge(), Response(403)] * 3, exhausted),
        ([tokens.challenge()] * 4, exhausted),
    ]:
        tokens.server.requests.clear()
        tokens.server.script(ANY, *answers)
        with pytest.raises(CallFailed, match=error):
            web.call("client_token")
        assert len(tokens.server.requests) == len(answers)

    tokens.server.script(ANY, *(tokens.challenge() for _ in range(3)))
    assert [web.call("client_token")] == tokens.granted


def test_login_failures(web, spotify):
    login5 = spotify.login5
    for answers, pauses, error in [
        ([encode({1: {4: 3600}})], 0, "empty access token"),
        ([encode({2: 1})], 0, "Login request was denied: INVALID_CREDENTIALS"),
        ([encode({2: 99})], 0, "Login request was denied: UNKNOWN_ERROR"),
        ([encode({3: {1: [{1: {2: 0}}, {}, {2: {}}]}})], 0, "Code challenge is not supported"),
        ([login5.challenge()] * 3, 0, "Couldn't successfully authenticate after 3 times"),
        ([encode({2: code}) for code in (4, 6, 4)], 3, "Couldn't successfully authenticate after 3 times"),
    ]:
        login5.server.requests.clear()
        login5.server.script(ANY, *answers)
        login = web.begin("auth_token")
        for _ in range(pauses):
            web.wait_out(3)
        with pytest.raises(CallFailed, match=error):
            web.finish(login)
        assert len(login5.server.requests) == len(answers)

    web.call("auth_token")
    web.call("sign_in", username=spotify.username, credentials=[])
    with pytest.raises(CallFailed, match="without stored credentials"):
        web.call("auth_token")


def test_a_hard_challenge_holds_up_neither_other_work_nor_the_exit(web, spotify):
    spotify.login5.server.script(ANY, encode({3: {1: {1: {2: 65}}}}))
    hopeless = web.begin("auth_token")
    web.process.wait_for_log("Received 1 challenges")
    assert web.call("auth_token") and not web.has_finished(hopeless)


def test_a_context_uri_is_sent_as_it_is_unless_it_would_leave_its_endpoint(web, api):
    for uri in "spotify:user:a..b:collection", "spotify:search:a%2fb+c/d?e=../f":
        api.script(ANY, b'{"uri": "resolved"}')
        assert web.call("context", uri=uri) == "resolved"
        assert api.requests.pop().target == f"/context-resolve/v1/{uri}"

    for uri in "../../connect-state/v1/cluster", "a/%2e%2E/b", "a/..?b", ".", "spotify:a#b", "a b", "a\r\nb: c":
        with pytest.raises(CallFailed, match="invalid argument"):
            web.call("context", uri=uri)
    assert not api.requests

    for body, error in (b"", "expected data but received none"), (b"\xff", "utf-8"), (b'{"new": 1}', "Invalid state"):
        api.script(ANY, body)
        with pytest.raises(CallFailed, match=error):
            web.call("context", uri="spotify:album:a")


def test_metadata_is_the_last_entity_of_the_last_list(web, api):
    uri = "spotify:track:" + "0" * 22
    first, last = {3: {2: "first"}}, {3: {2: "last"}}
    api.script(ANY, encode({2: [{3: first}, {3: [first, last]}]}))
    assert web.call("metadata", uri=uri) == "last"
    assert api.requests[0].body == encode({2: {1: uri, 2: {1: 10}}})

    for answer, missing in ({}, "extended_metadata"), ({2: {}}, "extension_data"), ({2: {3: {}}}, "data"):
        api.script(ANY, encode(answer))
        with pytest.raises(CallFailed, match=f"expected an entry to exist in {missing} "):
            web.call("metadata", uri=uri)


def test_a_ranged_download_carries_no_credentials_and_can_be_abandoned(web, spotify):
    cdn, name = spotify.cdn, "an id, twenty bytes."
    cdn.files[name.encode()] = b"0123456789"
    cdn.urls = lambda file_id: [cdn.url(file_id, lifetime=299), cdn.url(file_id)]
    [url] = web.call("cdn_urls", file=name)
    assert web.call("download", url=url, offset=2, length=3) == [206, "bytes 2-4/10", "234"]
    assert web.call("download", url=url, offset=10, length=1)[0] == 416

    after_half = []

    def stall(connection):
        try:
            connection.recv(1)
        finally:
            after_half.append("hung up")

    cdn.server.script(ANY, Response(206, [b"half"], {"content-length": 8}, takeover=stall))
    assert web.call("download", url=url, offset=0, length=8, abandon=True)[2] == "half"
    wait_for(lambda: after_half, "the client to hang up")
    assert web.call("download", url=url, offset=9, length=100)[2] == "9"
