"""The engine as a Spotify Connect device: commands from a client and from the application, and what it publishes."""

import itertools
import json
import pathlib
import re
import threading
import time

import pytest

from harness import BUILD, wait_for
from harness.engine import Engine
from harness.network import ServiceLink
from peers.spotify import Response
from peers.spotify.connect import PHONE, PLAYLIST, transfer_data
from peers.spotify.contexts import context_json, uid_of
from peers.spotify.protobuf import encode
from peers.spotify.published_state import ANNOUNCED, VOLUME_CHANGED

LENGTH_MS = 60_000
STATE = "/connect-state/v1/devices/[^/]+"
CONTEXT = "/context-resolve/v1/spotify:.*"
METADATA = "/extended-metadata/v0/extended-metadata"
STORAGE = "/storage-resolve/files/audio/interactive/.*"


@pytest.fixture
def engine(sandbox, spotify):
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    return Engine(sandbox, "--device-name", "Kitchen")


@pytest.fixture
def app(engine):
    app = engine.connect()
    app.expect("spotify.registered", active=False)
    return app


@pytest.fixture
def phone(spotify, app):
    spotify.connect.listed()
    return spotify.connect


@pytest.fixture
def tracks(spotify):
    return [spotify.catalogue.add(seconds=LENGTH_MS / 1000, seed=1).uri for _ in range(6)]


def missing(count):
    return [f"spotify:track:{number:022}" for number in range(count)]


def plays(app, phone, track, **state):
    """Both sides learn that the track has started."""
    app.expect("player.track_changed", track_id=track)
    app.expect("player.playing")
    return phone.state(track=track, playing=True, **state)


def finish_track(phone):
    assert phone.seek(LENGTH_MS - 100)


def count(app, kind):
    return sum(message["type"] == kind for message in app.history)


def held(spotify, pattern, answer):
    """Keeps the next such request waiting until the returned event is set."""
    release = threading.Event()
    spotify.callback(release.set)
    spotify.web_api.server.script(pattern, lambda _request: release.wait() and answer)
    return release


ODD_COUNTRIES = {"space": "S E", "line break": "SE\n", "hash": "S#E", "parameter": "SE&product=1"}


@pytest.mark.parametrize("country", ODD_COUNTRIES.values(), ids=list(ODD_COUNTRIES))
def test_the_country_reaches_the_service_as_the_access_point_named_it(sandbox, spotify, country):
    spotify.country = country
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    Engine(sandbox).connect().expect("spotify.registered")
    spotify.connect.listed()
    assert country in {dict(request.query).get("country") for request in spotify.web_api.server.requests}


def test_is_listed_on_every_connection_and_refuses_commands_until_it_is_picked(spotify, app, phone):
    assert phone.state(name="Kitchen", volume=32767, active=False, reason=ANNOUNCED, track=None)
    assert not phone.command("resume")
    assert not phone.command("transfer", options={}, from_device_identifier=PHONE)
    assert not phone.play([])

    # An announcement that the service turns down is made again.
    spotify.web_api.server.script(STATE, Response(400))
    phone.listed().drop()
    spotify.dealer.connection(2)
    assert phone.listed() is spotify.dealer.connections[1]
    assert count(app, "spotify.connected") == 0 and not any(state.active for state in phone.states)


def test_a_new_connection_id_is_announced_without_waiting_out_earlier_failures(spotify, phone):
    dealer, api, states = phone.listed(), spotify.web_api.server, len(phone.states)
    api.script(STATE, *[Response(400)] * 6)
    # The sixth wait alone would be longer than `wait_for` has patience for.
    for _ in range(7):
        tries = len(api.requests_to(STATE))
        dealer.push("hm://pusher/v1/connections/again", b"", headers={"Spotify-Connection-Id": dealer.id})
        wait_for(lambda: len(api.requests_to(STATE)) > tries, "another try")
    wait_for(lambda: len(phone.states) > states, "the announcement")


def test_transfer_goes_on_where_the_phone_is(app, phone, tracks):
    assert phone.transfer(tracks[:4], 1, position_ms=10_000, age_ms=5000, queue=tracks[4:], repeat_context=True)

    app.expect("spotify.connected")
    app.expect("player.repeat_changed", context=True, track=False)
    kinds = [message["type"] for message in app.history]
    assert kinds[kinds.index("spotify.connected") + 1] == "player.volume_changed"
    app.expect("player.track_changed", track_id=tracks[1], continuous=False, reset_before_decode=True)
    assert 15_000 <= app.expect("player.playing")["position_ms"] < 35_000

    state = phone.state(playing=True, previous=tracks[:1], next=tracks[4:] + tracks[2:4] + tracks[:2])
    assert (state.track, state.current.uid, state.index) == (tracks[1], uid_of(tracks[1]), 1)
    assert (state.active, state.context_uri, state.feature) == (True, PLAYLIST, "playlist")
    assert (state.duration, state.last_command) == (LENGTH_MS, (PHONE, 1))
    assert state.position >= 15_000 and state.restrictions.texts(25) == ["not_supported"]


def test_paused_transfer_without_data_takes_what_the_cluster_offers(spotify, app, phone, tracks):
    spotify.contexts.tracks[PLAYLIST] = tracks
    phone.elsewhere = transfer_data(tracks[2], position_ms=7000, age_ms=5000, paused=True, shuffle=True)
    phone.move_away()
    assert phone.command("transfer", options={}, from_device_identifier=PHONE)

    app.expect("player.shuffle_changed", shuffle=True)
    app.expect("player.paused", position_ms=7000)
    phone.state(lambda state: len(state.next) == 5, track=tracks[2], paused=True, position=7000, shuffle=True)
    assert count(app, "player.playing") == 0


@pytest.mark.parametrize("sender", ["phone", "application"])
def test_transport_commands(app, phone, tracks, sender):
    def send(from_phone, from_application, **arguments):
        if sender == "phone":
            assert phone.command(from_phone[0], **from_phone[1])
        else:
            assert app.command(from_application, **arguments)["type"] == "engine.ack"

    def seek(position):
        send(("seek_to", {"value": position, "position": 1}), "seek", position_ms=position)
        app.expect("player.seeked", position_ms=position)

    phone.transfer(tracks)
    plays(app, phone, tracks[0], next=tracks[1:])

    send(("skip_next", {}), "next")
    plays(app, phone, tracks[1], previous=tracks[:1], index=1)

    send(("pause", {}), "pause")
    phone.state(paused=True, position=app.expect("player.paused")["position_ms"])
    seek(20_000)
    phone.state(paused=True, position=20_000)

    send(("skip_prev", {}), "previous")
    app.expect("player.seeked", position_ms=0)
    phone.state(track=tracks[1], position=0)
    send(("skip_prev", {}), "previous")
    app.expect("player.track_changed", track_id=tracks[0])
    phone.state(track=tracks[0], paused=True, buffering=False)

    send(("resume", {}), "play")
    app.expect("player.playing", position_ms=0)
    phone.state(playing=True)

    send(("set_shuffling_context", {"value": True}), "set_shuffle", enabled=True)
    app.expect("player.shuffle_changed", shuffle=True)
    assert sorted(phone.state(track=tracks[0], shuffle=True).next) == sorted(tracks[1:])
    send(("set_shuffling_context", {"value": False}), "set_shuffle", enabled=False)
    phone.state(shuffle=False, next=tracks[1:])

    send(("set_repeating_context", {"value": True}), "set_repeat", enabled=True)
    app.expect("player.repeat_changed", context=True, track=False)
    phone.state(repeat_context=True, next=tracks[1:] + tracks[:1])


def test_play_starts_a_context_as_asked(app, phone, tracks):
    long = missing(5000) + tracks + missing(10_000)[5000:]
    assert phone.play(long, skip_to={"track_uid": uid_of(tracks[2]), "track_index": 0}, seek_to=4000,
                      initially_paused=True, player_options_override={"repeating_track": True})
    app.expect("spotify.connected")
    app.expect("player.paused", position_ms=4000)
    phone.state(track=tracks[2], index=5002, previous=long[4992:5002], next=long[5003:5083], repeat_track=True)

    # A context that brings its tracks is not looked up, and one that cannot be still plays the chosen track.
    assert phone.command("play", context=context_json("spotify:search:lark", tracks[3:]), play_origin={}, options={})
    plays(app, phone, tracks[3], context_uri="spotify:search:lark", next=tracks[4:])
    assert phone.play(tracks[2:], skip_to={"track_uri": tracks[1], "track_index": 700})
    plays(app, phone, tracks[1], next=tracks[2:])
    gone = {"uri": "spotify:album:gone"}
    assert phone.command("play", context=gone, play_origin={}, options={"skip_to": {"track_uri": tracks[0]}})
    plays(app, phone, tracks[0], next=[])

    assert not phone.command("play", context=gone, play_origin={}, options={})
    assert not phone.command("dance")
    assert phone.command("pause")
    phone.state(track=tracks[0], paused=True)


def test_queue_and_context_are_edited_while_playing(spotify, app, phone, tracks):
    a, b, c, d, e, f = tracks
    phone.transfer([a, b, c])
    plays(app, phone, a, next=[b, c])

    for track in (d, e):
        assert phone.command("add_to_queue", track={"uri": track})
    assert not phone.command("add_to_queue", track={"uri": "spotify:local:artist:album:title:120"})
    shown = phone.state(next=[d, e, b, c])
    assert phone.command("set_queue", next_tracks=[shown.next_tracks[at].json() for at in (1, 3, 2)], prev_tracks=[],
                         queue_revision=shown.queue_revision)
    phone.state(next=[e, c, b])

    assert phone.command("update_context", context=context_json(PLAYLIST, [d, a, b, c]))
    assert not phone.command("update_context", context=context_json("spotify:album:other", [f]))
    phone.state(track=a, previous=[d], next=[e, b, c])
    spotify.contexts.tracks[PLAYLIST] = [a, b, f]
    phone.push("hm://playlist/v2/playlist/1", {1: PLAYLIST})
    shown = phone.state(track=a, previous=[], next=[e, b, f])

    assert phone.command("skip_next", track=shown.next_tracks[2].json())
    plays(app, phone, f, next=[e])
    assert count(app, "player.track_changed") == 2


def test_an_edit_that_names_the_current_track_by_an_unplayable_uri_leaves_it_playing(app, phone, tracks):
    a, b, c = tracks[:3]
    phone.transfer([a, b, c], 1, repeat_track=True)
    plays(app, phone, b, previous=[a], next=[c])

    for unplayable in ("", "spotify:track:x", "spotify:concert:abc"):
        edited = context_json(PLAYLIST, [a, b, c])
        edited["pages"][0]["tracks"][1]["uri"] = unplayable
        assert phone.command("update_context", context=edited)
        # The state before the edit looks the same, so the pause that follows it is waited for.
        assert phone.command("pause")
        phone.state(track=b, paused=True, previous=[a], next=[c])
        assert phone.command("resume")
        phone.state(track=b, playing=True)

    # The end of the track loads it again.
    finish_track(phone)
    app.expect("player.track_changed", track_id=b, continuous=True)
    app.expect("player.playing", position_ms=0)
    phone.state(track=b, playing=True, previous=[a], next=[c])
    assert count(app, "player.track_changed") == 2


def test_what_follows_the_end_of_a_track(app, phone, tracks):
    a, b = tracks[:2]
    phone.transfer([a, b], 1)
    plays(app, phone, b, previous=[a])

    assert phone.command("set_repeating_track", value=True)
    app.expect("player.repeat_changed", context=False, track=True)
    finish_track(phone)
    app.expect("player.track_changed", track_id=b, continuous=True)

    assert phone.command("set_options", repeating_context=True, repeating_track=False)
    app.expect("player.repeat_changed", context=True, track=False)
    finish_track(phone)
    app.expect("player.track_changed", track_id=a, continuous=True)

    assert phone.command("set_options", repeating_context=False) and phone.command("skip_next")
    plays(app, phone, b)
    finish_track(phone)
    app.expect("player.stopped")
    phone.state(track=a, paused=True, position=0, active=True)
    assert phone.command("resume")
    plays(app, phone, a)


def test_autoplay_follows_the_account_setting(spotify, app, phone, tracks):
    spotify.contexts.autoplay[PLAYLIST] = tracks[1:3]
    phone.transfer(tracks[:1])
    plays(app, phone, tracks[0], context_metadata={"context_description": "A context"})
    assert not spotify.contexts.autoplay_requests

    phone.push("spotify:user:attributes:mutated", {1: [{1: "autoplay"}]})
    phone.state(next=tracks[1:3])
    finish_track(phone)
    assert plays(app, phone, tracks[1], context_uri=PLAYLIST).current.provider == "autoplay"

    phone.push("spotify:user:attributes:update", {1: [{1: "autoplay", 2: "0"}]})
    phone.state(track=tracks[1], next=[])


def test_unavailable_tracks_are_skipped_and_never_spin(spotify, app, phone, tracks):
    bad = missing(3)
    phone.play([bad[0], tracks[0], bad[1], tracks[1]])
    app.expect("engine.error", code="track_unavailable")
    plays(app, phone, tracks[0])
    finish_track(phone)
    app.expect("engine.error", code="track_unavailable")
    plays(app, phone, tracks[1], previous=tracks[:1])

    assert phone.play(bad[:2], player_options_override={"repeating_context": True})
    app.expect("player.stopped")
    phone.state(track=bad[0], paused=True, buffering=False)
    assert count(app, "engine.error") == 4


def test_a_run_of_unavailable_tracks_pauses_and_can_be_resumed(spotify, app, phone, tracks):
    items = spotify.catalogue.items
    spotify.catalogue.items = {}
    phone.play(tracks)
    stuck = phone.state(paused=True)
    assert stuck.track == tracks[3]
    for _ in range(4):
        app.expect("engine.error", code="track_unavailable")

    spotify.catalogue.items = items
    assert phone.command("resume")
    plays(app, phone, stuck.track)


def test_commands_do_not_wait_for_a_stalled_web_api(spotify, app, phone, tracks):
    held(spotify, STATE, b"")
    context = held(spotify, CONTEXT, json.dumps(context_json(PLAYLIST, tracks)).encode())
    assert phone.transfer(tracks, 2)
    app.expect("player.playing")
    assert phone.command("pause")
    app.expect("player.paused")

    # The skip is made once there is something to skip to.
    assert phone.command("skip_next")
    context.set()
    app.expect("player.track_changed", track_id=tracks[3])


def grown(answer, done, chunked):
    """The answer, still valid, followed by 150 MiB: blanks after JSON, fields that it does not know after a message.
    `done` is set once all of it is sent or the rest is abandoned."""
    # A field of 1 MiB with its two bytes of tag and three of length.
    filler = b" " * (1 << 20) if answer.startswith(b"{") else encode({1999: bytes((1 << 20) - 5)})
    pieces = [answer, *[filler] * 150]

    def sent():
        try:
            for piece in pieces:
                yield b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece
            yield b"0\r\n\r\n" if chunked else b""
        finally:
            done.set()

    framing = {"transfer-encoding": "chunked"} if chunked else {"content-length": sum(map(len, pieces))}
    return Response(200, sent(), framing)


@pytest.mark.parametrize("endpoint, chunked", [(CONTEXT, True), (METADATA, False), (STORAGE, True)])
def test_an_answer_too_large_to_hold_fails_alone(spotify, engine, app, phone, tracks, endpoint, chunked):
    server, done = spotify.web_api.server, threading.Event()
    server.script(endpoint, lambda request: grown(server.routed(request), done, chunked))
    phone.play(tracks[:2])
    wait_for(done.is_set, "the end of the answer")

    assert phone.play(tracks[2:])
    plays(app, phone, tracks[2])
    # Sanitizers keep what is freed for a while and shadow all memory: only a plain build's peak is the engine's own.
    if BUILD.name == "release":
        peak = re.search(r"VmHWM:\s+(\d+) kB", pathlib.Path(f"/proc/{engine.process.pid}/status").read_text())
        assert int(peak[1]) * 1024 < 100_000_000


def test_a_pause_takes_effect_between_tracks_while_the_context_is_on_its_way(spotify, app, phone):
    tracks = [spotify.catalogue.add(seconds=1).uri for _ in range(2)]
    context = held(spotify, CONTEXT, json.dumps(context_json(PLAYLIST, tracks)).encode())
    assert phone.transfer(tracks)
    phone.state(buffering=True, duration=1000)
    assert phone.command("pause")
    app.expect("player.paused")
    context.set()
    phone.state(track=tracks[1], paused=True, buffering=False)


def test_a_pause_that_overtakes_a_play_still_holds(spotify, app, phone, tracks):
    context = held(spotify, CONTEXT, json.dumps(context_json(PLAYLIST, tracks)).encode())
    play = phone.listed().send_command({"endpoint": "play", "context": {"uri": PLAYLIST}, "play_origin": {},
                                        "options": {}, "logging_params": {}})
    assert phone.command("pause")
    context.set()
    assert phone.listed().reply_to(play)
    app.expect("player.paused", position_ms=0)
    assert count(app, "player.playing") == 0


def test_a_play_still_being_looked_up_when_playback_moves_away_is_given_up(spotify, app, phone, tracks):
    phone.transfer(tracks)
    plays(app, phone, tracks[0])
    api, looked_up = spotify.web_api.server, len(spotify.web_api.server.requests_to(CONTEXT))
    context = held(spotify, CONTEXT, json.dumps(context_json(PLAYLIST, tracks[2:])).encode())
    play = phone.listed().send_command({"endpoint": "play", "context": {"uri": PLAYLIST}, "play_origin": {},
                                        "options": {}, "logging_params": {}})
    wait_for(lambda: len(api.requests_to(CONTEXT)) > looked_up, "the look-up")
    phone.move_away()
    app.expect("spotify.inactive")
    context.set()
    assert not phone.listed().reply_to(play)
    assert phone.active_device == PHONE and count(app, "spotify.connected") == 1
    phone.state(active=False)


def test_follows_a_shared_session_and_outlasts_bad_pushes(app, phone, tracks):
    dealer = phone.listed()
    for uri in ("hm://connect-state/v1/cluster", "hm://pusher/v1/connections/", "hm://playlist/v2/playlist/1"):
        dealer.push(uri, b"\xff")
    phone.push("hm://connect-state/v1/connect/logout", {1: {1: 7}})
    for session, host in (("ours", phone.states[-1].device_id), ("theirs", PHONE)):
        dealer.push("social-connect/v2/session_update", {"session": {"sessionId": session, "hostActiveDeviceId": host}})
    phone.transfer(tracks)
    plays(app, phone, tracks[0], session_id="ours")


def test_volume_is_reported_stored_and_published(engine, app, phone, tracks):
    phone.transfer(tracks)
    plays(app, phone, tracks[0], next=tracks[1:])
    phone.set_volume(13_107)
    app.expect("player.volume_changed", volume=0.2)
    phone.set_volume(100_000)
    app.expect("player.volume_changed", volume=1.0)
    phone.state(volume=65_535)
    wait_for(lambda: any(state.reason == VOLUME_CHANGED for state in phone.states), "a change of volume")
    assert (engine.cache / "volume").read_text() == "65535"


def test_goes_inactive_for_another_device_and_play_takes_playback_back(app, phone, tracks):
    phone.transfer(tracks)
    plays(app, phone, tracks[0], next=tracks[1:])
    phone.push_cluster()
    assert phone.command("pause")
    phone.state(paused=True, active=True)

    phone.move_away()
    app.expect("player.stopped")
    app.expect("spotify.inactive")
    phone.state(active=False, track=None)
    wait_for(lambda: phone.inactive_notices == 1, "the notice that the device is inactive")
    assert phone.active_device == PHONE and not phone.command("skip_next")

    phone.elsewhere = transfer_data(tracks[3], position_ms=9000, paused=True)
    app.command("play")
    app.expect("spotify.connected")
    assert plays(app, phone, tracks[3], active=True).position >= 9000


def test_learns_after_a_gap_in_the_dealer_that_playback_has_moved(app, phone, tracks):
    phone.transfer(tracks)
    plays(app, phone, tracks[0], next=tracks[1:])
    phone.active_device = PHONE
    phone.listed().drop()
    app.expect("spotify.inactive")


def test_losing_the_dealer_unregisters_rebuilds_and_takes_playback_back(spotify, app, phone, tracks):
    """Takes the engine's full minute of patience."""
    phone.transfer(tracks, 2, repeat_track=True, queue=tracks[:1])
    plays(app, phone, tracks[2], previous=tracks[:2])

    logins = len(spotify.access_point.logins)
    spotify.dealer.refuses = lambda: len(spotify.access_point.logins) == logins
    phone.listed().drop()
    app.expect("spotify.unregistered")
    assert count(app, "player.paused") == 0
    app.socket.settimeout(90)
    app.expect("spotify.disconnected")
    app.expect("spotify.reconnecting", attempt=1)

    app.expect("spotify.connected")
    plays(app, phone, tracks[2], repeat_track=True, next=tracks[:1] + tracks[3:])
    assert (phone.inactive_notices, phone.removals) == (1, 1)


def test_on_a_slow_link_the_device_stays_listed_and_answers_in_time(sandbox, spotify, engine, app, phone):
    """256 kbit/s each way carries a 160 kbit/s stream, so the downloads must leave room for the commands."""
    first, second = (spotify.catalogue.add(seconds=240).uri for _ in range(2))
    engine.connect_audio().play()
    link = ServiceLink(sandbox)
    link.limit(256)
    link.delay(25)
    phone.transfer([first, second])
    plays(app, phone, first)
    dealer = phone.listed()

    def answer_in_time(endpoint, **members):
        key = dealer.send_command({"endpoint": endpoint, "logging_params": {}, **members})
        assert wait_for(lambda: key in dealer.replies, f"the reply to {endpoint}", timeout=5)
        assert dealer.replies[key], endpoint

    # The read-ahead fills for the first half minute, and the dealer pings every half minute.
    for turn in itertools.count():
        assert turn < 30, "the dealer never pinged"
        if turn >= 10 and dealer.pings:
            break
        time.sleep(2)
        answer_in_time("pause" if turn % 2 == 0 else "resume")
    answer_in_time("seek_to", value=120_000, position=0)
    answer_in_time("skip_next")
    app.expect("player.track_changed", track_id=second)
    assert phone.listed() is dealer, "the device left the list"
