"""From a track picked in Spotify to the samples on the audio socket, through the real engine."""

import concurrent.futures
import socket
import threading
import time
import types

import numpy
import pytest

from harness import late_seek, wait_for
from harness.engine import Engine
from harness.network import ServiceLink
from peers.spotify import Response
from peers.spotify.audio_files import (AAC_24, FLAC, MP3_160, MP3_320, OGG_VORBIS_96, OGG_VORBIS_160, OGG_VORBIS_320,
                                       RATE)
from peers.spotify.https import hang_up

CODECS = {"vorbis": OGG_VORBIS_160, "mp3": MP3_160, "flac": FLAC}
each_codec = pytest.mark.parametrize("codec", CODECS.values(), ids=list(CODECS))
AUDIO = "/audio/.*"


def start(spotify, *items):
    """Handed over paused, because a running track would be taken up a few milliseconds in."""
    assert spotify.connect.transfer([item.uri for item in items], paused=True)
    assert spotify.connect.command("resume")


def assert_same(heard, wanted):
    assert heard.shape == wanted.shape
    wrong = numpy.flatnonzero(numpy.abs(heard.astype(int) - wanted) > 1) // 2
    assert not len(wrong), f"from frame {wrong[0]} on"


def assert_plays(listener, wanted):
    assert_same(listener.audio.frames(len(wanted)), wanted)


def bytes_asked_for(cdn):
    spans = (request.headers["range"].removeprefix("bytes=").split("-") for request in cdn.server.requests)
    return sum(int(last) - int(first) + 1 for first, last in spans)


@pytest.fixture
def listener(sandbox, spotify):
    """A signed-in engine that Spotify lists, with the application's ends of its sockets."""
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    engine = Engine(sandbox)
    control = engine.connect()
    control.expect("spotify.registered")
    return types.SimpleNamespace(engine=engine, control=control, audio=engine.connect_audio())


@pytest.fixture
def stall():
    """A wait that lasts until the test is over."""
    over = threading.Event()
    yield over.wait
    over.set()


def cut_off(cdn, after, then=lambda: None):
    """An answer that promises its whole range, sends `after` bytes, does `then` and hangs up."""

    def answer(request):
        whole = cdn.serve(request, request.path.rpartition("/")[2])

        def pieces():
            yield whole.body[:after]
            then()
            hang_up(request)

        return Response(206, pieces(), {**whole.headers, "content-length": len(whole.body)})

    return answer


@each_codec
def test_tracks_play_as_an_independent_decoder_has_them_and_join_without_a_gap(spotify, listener, codec):
    # Lengths that fill no block of any codec; the first is several requests long.
    first = spotify.catalogue.add(seconds=20.123, formats=[codec])
    second = spotify.catalogue.add(seconds=1.077, formats=[codec], channels=1)
    last = spotify.catalogue.add(seconds=3, formats=[FLAC])
    start(spotify, first, second, last)

    assert_plays(listener, numpy.concatenate([first.pcm(), second.pcm(), last.pcm()[:RATE]]))
    assert listener.audio.marks == [0]
    listener.control.expect("player.track_changed", track_id=first.uri, continuous=False, reset_before_decode=True)
    listener.control.expect("player.track_changed", track_id=second.uri, continuous=True, reset_before_decode=False)


def test_the_next_track_is_fetched_before_its_turn_and_the_last_one_stops(spotify, listener):
    first, second = spotify.catalogue.add(), spotify.catalogue.add(seconds=0.5)
    start(spotify, first, second)
    wait_for(lambda: spotify.cdn.server.requests_to(f"/audio/{second.file_id().hex()}"), "the preload")
    assert_plays(listener, numpy.concatenate([first.pcm(), second.pcm()]))
    listener.control.expect("player.stopped")
    assert len(spotify.access_point.key_requests) == 2
    assert {path.name for path in listener.engine.cache.iterdir()} <= {"credentials.json", "volume"}


def test_each_track_is_announced_as_it_begins_to_sound_however_much_the_output_holds(spotify, listener):
    """A card that takes two seconds ahead, as the application does: the phone and the application hear of a track
    that follows without a gap only when the one before has played out."""
    tracks = [spotify.catalogue.add(seconds=4, formats=[FLAC]) for _ in range(3)]
    card = listener.audio
    listener.control.follow()
    card.play(holds=2)
    start(spotify, *tracks)
    wait_for(lambda: len(card.heard) >= 12 * RATE * 4 and time.time() > card.heard_at(11 * RATE), "the last track")

    for track in tracks:
        sounded = card.heard_at(bytes(card.heard).index(track.pcm()[:256].tobytes()) // 4)
        named, playing = spotify.connect.told_of(track.uri)
        [changed] = [at for at, event in listener.control.arrivals
                     if event["type"] == "player.track_changed" and event["payload"]["track_id"] == track.uri]
        assert (named.received - sounded, playing.started() - sounded, changed - sounded) == pytest.approx(
            (0, 0, 0), abs=0.25)


def hold_a_join(spotify, listener, *tracks):
    """Plays the tracks on a card that takes two seconds ahead, and returns once the first has gone to it whole while
    more than a second of it is still to be heard: the phone is still shown the first."""
    card = listener.audio
    card.play(holds=2)
    start(spotify, *tracks)
    length = len(tracks[0].pcm())
    wait_for(lambda: len(card.heard) // 4 > length, "the first track to go to the card whole")
    assert card.heard_at(length) - time.time() > 1 and spotify.connect.states[-1].track == tracks[0].uri
    return card


def pieces(heard, tracks):
    """What the audio is made of, in tenths of a second: "name@seconds" for each run from one track."""
    step, runs = RATE // 10 * 4, []
    for start in range(0, len(heard) - step + 1, step):
        piece = heard[start:start + step]
        found = [(track.name, whole.find(piece) / 4 / RATE) for track in tracks
                 for whole in [track.pcm().tobytes()] if whole.find(piece) >= 0]
        name, at = found[0] if found else ("?", 0)
        if not runs or runs[-1][0] != name or abs(runs[-1][2] + 0.1 - at) > 0.01:
            runs.append([name, at, at])
        runs[-1][2] = at
    return [f"{name}@{begin:.1f}" for name, begin, _ in runs]


def heard_after(card, tracks, rest):
    """Whether the card hears `rest` last; else what it heard."""
    wait_for(lambda: card.heard.endswith(rest[-4096:]), "the last track to its end")
    return card.heard.endswith(rest) or pieces(bytes(card.heard), tracks)


@pytest.mark.parametrize("act, rest", [
    (lambda phone: phone.seek(1000), lambda first, following, last: [first.pcm()[RATE:], following.pcm(), last.pcm()]),
    (lambda phone: phone.command("skip_next"), lambda first, following, last: [following.pcm(), last.pcm()])],
    ids=["seek", "skip"])
def test_before_a_join_is_heard_the_phone_acts_on_the_track_that_it_shows(spotify, listener, act, rest):
    """A seek drags the bar of the track that is heard, and a skip goes to the one after it."""
    tracks = [spotify.catalogue.add(seconds=4, formats=[FLAC]) for _ in range(3)]
    card = hold_a_join(spotify, listener, *tracks)
    assert act(spotify.connect)
    heard = heard_after(card, tracks, numpy.concatenate(rest(*tracks)).tobytes())
    assert heard is True


def queue(phone, shown, added):
    return phone.command("add_to_queue", track={"uri": added.uri})


def drop_the_second(phone, shown, _added):
    return phone.command("set_queue", next_tracks=[shown.next_tracks[0].json()], prev_tracks=[],
                         queue_revision=shown.queue_revision)


@pytest.mark.parametrize("edit, heard_next", [(queue, "BXC"), (drop_the_second, "B")], ids=["queue", "set_queue"])
def test_an_edit_of_the_list_before_a_join_is_heard_holds_and_is_kept(spotify, listener, edit, heard_next):
    """Until the first track has played out the phone is shown it, with what will follow it after the edit."""
    first, *others = (spotify.catalogue.add(seconds=seconds, formats=[FLAC]) for seconds in (4, 3, 1, 1))
    named = dict(zip("BCX", others))
    card = hold_a_join(spotify, listener, first, named["B"], named["C"])
    edited = time.time()
    assert edit(spotify.connect, spotify.connect.states[-1], named["X"])

    rest = numpy.concatenate([first.pcm()] + [named[name].pcm() for name in heard_next]).tobytes()
    heard = heard_after(card, [first, *others], rest)
    assert heard is True
    sounded = card.heard_at(bytes(card.heard).rindex(named["B"].pcm()[:256].tobytes()) // 4)
    shown = [(state.track, tuple(state.next)) for state in spotify.connect.states if edited < state.received < sounded - 0.25]
    assert shown and set(shown) == {(first.uri, tuple(named[name].uri for name in heard_next))}
    assert spotify.connect.told_of(named["B"].uri)[0].received - sounded == pytest.approx(0, abs=0.25)


def test_an_output_that_fails_before_a_join_is_heard_leaves_the_track_that_was_heard_paused_where_it_fell_silent(
        spotify, listener):
    """The player pauses by itself, and the end of the first track is lost with the output: the phone is shown the
    first where it fell silent, and playing takes it up there."""
    first, second = (spotify.catalogue.add(seconds=4, formats=[FLAC]) for _ in range(2))
    card = hold_a_join(spotify, listener, first, second)
    card.socket.shutdown(socket.SHUT_RDWR)
    silent = time.time()
    heard = silent - card.heard_at(0)

    told = spotify.connect.state(paused=True)
    assert (told.track, told.position / 1000) == (first.uri, pytest.approx(heard, abs=0.3))
    again = listener.engine.connect_audio()
    assert spotify.connect.command("resume")
    taken_up = first.pcm().tobytes().find(again.frames(256).tobytes())
    assert taken_up >= 0 and taken_up / 4 / RATE == pytest.approx(heard, abs=0.3)


def test_a_seek_into_the_last_second_on_a_slow_link_still_joins_without_a_gap(sandbox, spotify, listener):
    first, second = spotify.catalogue.add(seconds=40.05), spotify.catalogue.add(seconds=3)
    link = ServiceLink(sandbox)
    card = listener.audio
    card.play()
    start(spotify, first, second)
    wait_for(lambda: len(card.heard) >= RATE * 4, "the first track")
    link.delay(150)
    seeked = time.time()
    assert spotify.connect.seek(39_300)

    rest = numpy.concatenate([first.pcm()[39_300 * RATE // 1000:], second.pcm()]).tobytes()
    wait_for(lambda: card.heard.endswith(rest[-4096:]), "the next track to its end")
    assert card.heard.endswith(rest)
    assert [gap for at, gap, _ in card.dry if at > seeked] == []


def seek_heard_after(spotify, card, position_ms):
    """Seeks as the phone does, and returns how long after the command the new audio came, and where it begins."""
    resumed, asked = len(card.resumed), time.monotonic()
    assert spotify.connect.seek(position_ms)
    wait_for(lambda: len(card.resumed) > resumed, "the audio after the seek", timeout=30, interval=0.01)
    heard_at, offset = card.resumed[resumed]
    return heard_at - asked, offset


@pytest.mark.parametrize("after", late_seek.AFTER_SECONDS)
def test_a_seek_into_the_last_second_on_a_link_slow_from_the_start_joins_whole(sandbox, spotify, listener, after):
    """The end of the file and the next track's start are fetched before the phone seeks, over connections that
    leave one open and idle for the seek."""
    late_seek.slow_link(sandbox)
    first, second = (spotify.catalogue.add(*track) for track in late_seek.LENGTHS.items())
    card = listener.audio
    card.play()
    start(spotify, first, second)
    wait_for(lambda: len(card.heard) >= RATE * 4 * after, "the first track", interval=0.01)
    _, offset = seek_heard_after(spotify, card, late_seek.LATER_SEEK_MS)

    rest = numpy.concatenate([first.pcm()[late_seek.LATER_SEEK_MS * RATE // 1000:], second.pcm()]).tobytes()
    wait_for(lambda: card.heard.endswith(rest[-4096:]), "the next track to its end")
    assert card.heard[offset:] == rest
    # The seek itself may wait for the audio of its position; nothing after it may.
    assert [(gap, where / 4 / RATE) for _, gap, where in card.dry if where > offset] == []


def test_a_seek_soon_after_the_start_on_a_link_slow_from_the_start_waits_for_one_range(sandbox, spotify, listener):
    """Only a round trip or two more than a seek within the fetched audio, as when the track has played for long."""
    late_seek.slow_link(sandbox)
    round_trip = 2 * late_seek.ONE_WAY_MS / 1000
    track = spotify.catalogue.add(seconds=60)
    card = listener.audio
    card.play()
    start(spotify, track)
    wait_for(lambda: len(card.heard) >= RATE * 4 * late_seek.AFTER_SECONDS[0], "the track", interval=0.01)
    beyond, offset = seek_heard_after(spotify, card, 30_000)
    wait_for(lambda: len(card.heard) >= offset + RATE * 4, "a second after the seek")
    assert card.heard[offset:offset + RATE * 4] == track.pcm()[30_000 * RATE // 1000:][:RATE].tobytes()
    within, _ = seek_heard_after(spotify, card, 1_000)
    assert round((beyond - within) / round_trip) <= 2, f"heard after {beyond:.2f} s; within: {within:.2f} s"


def test_a_seek_beyond_the_fetched_audio_on_a_link_slow_from_the_start_asks_for_its_audio_once(sandbox, spotify,
                                                                                                 listener):
    """The decoder looks in the 64 KiB before the position: one request brings that and the position's own audio,
    though the read-ahead's first small requests, each mostly a round trip, make the link look slow."""
    late_seek.slow_link(sandbox)
    track = spotify.catalogue.add(seconds=60)
    cdn = spotify.cdn.server
    card = listener.audio
    card.play()
    start(spotify, track)
    wait_for(lambda: len(card.heard) >= RATE * 4 * 2, "two seconds of the track", interval=0.01)
    # The start came on the first connection, and the read-ahead goes over others.
    waited_on = cdn.requests[0].connection
    before = len(cdn.requests)
    _, offset = seek_heard_after(spotify, card, 45_000)
    wait_for(lambda: len(card.heard) >= offset + RATE * 4, "a second after the seek")
    assert card.heard[offset:offset + RATE * 4] == track.pcm()[45_000 * RATE // 1000:][:RATE].tobytes()
    seek_requests = [request.headers["range"] for request in cdn.requests[before:] if request.connection == waited_on]
    assert len(seek_requests) == 1, seek_requests


def test_the_next_tracks_file_is_resolved_and_its_start_fetched_once_while_the_current_one_plays(spotify, listener):
    # Longer than its start.
    first, second = spotify.catalogue.add(seconds=40.05), spotify.catalogue.add(seconds=6)
    resolving = f"/storage-resolve/files/audio/interactive/{second.file_id().hex()}"
    fetching = f"/audio/{second.file_id().hex()}"
    api, cdn = spotify.web_api.server, spotify.cdn.server
    card = listener.audio
    card.play()
    start(spotify, first, second)
    wait_for(lambda: cdn.requests_to(fetching), "the next track's start fetched ahead")
    wait_for(lambda: len(card.heard) >= RATE * 4 * 3, "three seconds of the first track")
    # Nothing more of it until it plays: its start is all that a join needs.
    [ahead] = cdn.requests_to(fetching)
    assert ahead.headers["range"] == "bytes=0-32767" and len(spotify.access_point.key_requests) == 2

    assert spotify.connect.seek(39_300)
    wait_for(lambda: card.heard.endswith(second.pcm().tobytes()[-4096:]), "the next track to its end")
    assert len(api.requests_to(resolving)) == 1 and len(spotify.access_point.key_requests) == 2
    assert [request.headers["range"] for request in cdn.requests_to(fetching)].count("bytes=0-32767") == 1


def test_episodes_and_alternative_releases(spotify, listener):
    add = spotify.catalogue.add
    episode = add("Pilot", kind="episode", album="The Show", seconds=0.5, formats=[AAC_24, FLAC, OGG_VORBIS_96])
    elsewhere, local = add(seconds=0.5, allowed="USES"), add(seconds=0.5, allowed="DESE")
    restricted = add("Restricted", seconds=0.5, forbidden="SE", alternatives=[elsewhere, local])
    fileless = add("Fileless", seconds=0.5, formats=[], alternatives=[local])
    start(spotify, episode, restricted, fileless)

    assert_plays(listener, numpy.concatenate([episode.pcm(OGG_VORBIS_96), local.pcm(), local.pcm()]))
    listener.control.expect("player.track_changed", track_id=episode.uri, title="Pilot", artists=["The Show"],
                            album=None, artwork_url=f"https://i.scdn.co/image/{episode.covers[640].hex()}")
    listener.control.expect("player.track_changed", track_id=restricted.uri, title="Restricted")


@pytest.mark.parametrize("codec", [OGG_VORBIS_320, MP3_320, FLAC], ids=list(CODECS))
def test_a_seek_while_paused_lands_exactly_without_fetching_what_it_passes(spotify, listener, codec):
    track = spotify.catalogue.add(seconds=90, formats=[codec])
    spotify.connect.transfer([track.uri], paused=True)
    listener.control.expect("player.paused", position_ms=0)
    listener.control.command("seek", position_ms=86_010)
    listener.control.expect("player.seeked", position_ms=86_010)
    listener.control.command("play")
    listener.control.expect("player.playing", position_ms=86_010)

    assert_plays(listener, track.pcm()[86_010 * RATE // 1000:])
    assert bytes_asked_for(spotify.cdn) < len(track.files[codec]) * 2 // 3


def test_a_seek_beyond_the_fetched_audio_on_a_slow_link_waits_for_one_range_on_an_open_connection(sandbox, spotify,
                                                                                                   listener):
    """On a link of 300 ms the command's way down and the range's way up and back are all that such a seek needs."""
    round_trip = 0.3
    ServiceLink(sandbox).delay(round_trip / 2 * 1000)
    track = spotify.catalogue.add(seconds=240)
    audio = listener.audio
    audio.play()
    start(spotify, track)
    # The read-ahead has fetched a few seconds by then, far from either position.
    wait_for(lambda: len(audio.heard) > 2 * RATE * 4, "the first two seconds")
    with concurrent.futures.ThreadPoolExecutor() as phone:
        for position_ms in (200_000, 100_000):
            resumed, connections = len(audio.resumed), spotify.cdn.server.connections
            asked = time.monotonic()
            accepted = phone.submit(spotify.connect.seek, position_ms)
            wait_for(lambda: len(audio.resumed) > resumed, "the audio after the seek", timeout=30, interval=0.01)
            heard_at, offset = audio.resumed[resumed]
            assert accepted.result()
            wait_for(lambda: len(audio.heard) >= offset + RATE // 10 * 4, "a tenth of a second of it")
            from_position = numpy.frombuffer(audio.heard[offset:offset + RATE // 10 * 4], "<i2").reshape(-1, 2)
            assert_same(from_position, track.pcm()[position_ms * RATE // 1000:][:RATE // 10])
            # One way for the command, one round trip for the range and as much again for the machine's load.
            assert heard_at - asked < 4 * round_trip, f"{position_ms} ms heard after {heard_at - asked:.2f} s"
            assert spotify.cdn.server.connections == connections, f"a new connection for {position_ms} ms"


def test_a_mark_parts_the_old_audio_from_the_new_after_a_seek_or_a_skip(spotify, listener):
    first, second = (spotify.catalogue.add(seconds=8, formats=[FLAC]) for _ in range(2))
    start(spotify, first, second)
    assert_plays(listener, first.pcm()[:RATE])

    def assert_goes_on_with(wanted, turn):
        heard = listener.audio.frames(RATE)
        old = heard.tobytes().index(wanted[:64].tobytes()) // 4
        assert_same(heard[old:], wanted[:RATE - old])
        assert old <= RATE // 4
        # One packet may have been on its way into the socket.
        assert 0 <= turn * RATE + old - listener.audio.marks[turn] <= 2048

    spotify.connect.seek(5000)
    listener.control.expect("player.seeked", position_ms=5000)
    assert_goes_on_with(first.pcm()[5 * RATE:], 1)

    listener.control.command("next")
    listener.control.expect("player.track_changed", track_id=second.uri, continuous=False, reset_before_decode=True)
    assert_goes_on_with(second.pcm(), 2)


def test_an_unavailable_track_does_not_cut_off_the_end_of_the_one_before(spotify, listener):
    first, unknown, last = (spotify.catalogue.add(seconds=1, formats=[FLAC]) for _ in range(3))
    del spotify.catalogue.items[unknown.uri]
    start(spotify, first, unknown, last)
    assert_plays(listener, numpy.concatenate([first.pcm(), last.pcm()]))
    assert listener.audio.marks == [0]
    # With this flag the application does not flush either.
    listener.control.expect("player.track_changed", track_id=last.uri, reset_before_decode=True)


def pushed_image_address(spotify):
    # Any client of the account may push the template of every cover's address.
    spotify.connect.push("spotify:user:attributes:update",
                         {1: [{1: "image-url", 2: "https://" + "i" * 300_000 + "/{file_id}"}]})
    return spotify.catalogue.add(seconds=0.5)


LONG_TEXTS = {
    "title": lambda spotify: spotify.catalogue.add("t" * 300_000, seconds=0.5),
    "album": lambda spotify: spotify.catalogue.add(album="a" * 300_000, seconds=0.5),
    "artists": lambda spotify: spotify.catalogue.add(artists=[f"Artist {n}" for n in range(25_000)], seconds=0.5),
    "pushed image address": pushed_image_address,
}


@pytest.mark.parametrize("make", LONG_TEXTS.values(), ids=list(LONG_TEXTS))
def test_texts_too_long_for_a_frame_are_shortened_and_the_engine_plays_on(spotify, listener, make):
    long, following = make(spotify), spotify.catalogue.add(seconds=0.5)
    start(spotify, long, following)
    assert_plays(listener, numpy.concatenate([long.pcm(), following.pcm()]))

    shown = listener.control.expect("player.track_changed", track_id=long.uri)
    assert shown["title"] and long.name.startswith(shown["title"])
    assert shown["album"] and long.album.startswith(shown["album"])
    assert shown["artists"] and shown["artists"] == list(long.artists[:len(shown["artists"])])
    listener.control.expect("player.track_changed", track_id=following.uri)
    listener.control.socket.settimeout(1)
    assert listener.control.command("check_connection")["type"] == "engine.ack"


def damaged(content):
    middle = len(content) // 2
    return content[:middle] + bytes(10_000) + content[middle + 10_000:]


@each_codec
def test_a_file_that_cannot_be_decoded_is_reported_and_passed_over(spotify, listener, codec):
    catalogue, playlist = spotify.catalogue, []
    good = catalogue.add(seconds=0.2, formats=[FLAC])
    for spoil in (damaged, lambda content: content[:len(content) // 2], lambda content: content[::-1]):
        bad = catalogue.add(seconds=6, formats=[codec], seed=0)
        catalogue.store(bad, codec, spoil(bad.files[codec]))
        playlist.append(bad)
    playlist.append(catalogue.add(seconds=0.5, formats=[codec], rate=48000))
    listener.audio.drain()

    for bad in playlist:
        spotify.connect.play([bad.uri, good.uri], context=f"spotify:album:{bad.uri[-22:]}")
        listener.control.expect("engine.error", code="track_unavailable")
        listener.control.expect("player.track_changed", track_id=good.uri)


def test_a_track_that_the_service_withholds_is_reported_and_passed_over(spotify, listener):
    good, unknown, unstored, keyless = (spotify.catalogue.add(seconds=1, seed=0) for _ in range(4))
    del spotify.catalogue.items[unknown.uri]
    del spotify.cdn.files[unstored.file_id()]
    del spotify.access_point.keys[keyless.gid, keyless.file_id()]

    for bad in (unknown, unstored, keyless):
        spotify.connect.play([bad.uri, good.uri], context=f"spotify:album:{bad.uri[-22:]}")
        listener.control.expect("engine.error", code="track_unavailable")
        listener.control.expect("player.track_changed", track_id=good.uri)


def test_the_download_moves_on_from_addresses_that_fail_lie_or_stall(spotify, listener, stall):
    track, cdn = spotify.catalogue.add(seconds=20), spotify.cdn
    size = len(cdn.files[track.file_id()])
    cdn.urls = lambda file_id: ["https://localhost:9/audio/refused", *[cdn.url(file_id)] * 6]
    cdn.server.script(
        AUDIO, Response(503), Response(200, b"a sign-in page"),
        Response(206, bytes(65536), {"Content-Range": f"bytes 16-65551/{size}"}),
        cut_off(cdn, 40_000), cut_off(cdn, 100, then=stall), None,
        # The same again once the track is under way.
        Response(429, headers={"Retry-After": "0"}), cut_off(cdn, 100_000))
    start(spotify, track)

    assert_plays(listener, track.pcm())
    assert cdn.SIGNATURE not in listener.engine.process.log


def test_expired_addresses_are_resolved_again(spotify, listener):
    track, cdn = spotify.catalogue.add(), spotify.cdn
    lifetimes = iter([0])
    cdn.urls = lambda file_id: [cdn.url(file_id, next(lifetimes, 3600))]
    start(spotify, track)
    assert_plays(listener, track.pcm())


def test_playing_starts_before_the_download_ends_and_a_dead_cdn_ends_the_track(spotify, listener, stall):
    track = spotify.catalogue.add(seconds=20)
    spotify.cdn.server.script(AUDIO, None, lambda request: stall() and hang_up(request), *[Response(500)] * 5)
    start(spotify, track)
    assert_plays(listener, track.pcm()[:RATE])

    listener.audio.drain()
    listener.control.expect("engine.error", code="track_unavailable")
    listener.control.expect("player.stopped")


def test_losing_the_access_point_does_not_interrupt_the_track(spotify, listener):
    first, second = spotify.catalogue.add(seconds=40), spotify.catalogue.add(seconds=1)
    start(spotify, first, second)
    assert_plays(listener, first.pcm()[:RATE])

    spotify.access_point.drop_connections()
    assert_plays(listener, first.pcm()[RATE:2 * RATE])
    listener.engine.process.wait_for_log("Access-point connection replaced")
    assert_plays(listener, numpy.concatenate([first.pcm()[2 * RATE:], second.pcm()]))

    listener.control.expect("player.track_changed", track_id=second.uri, continuous=True)
    assert not {"spotify.disconnected", "player.paused"} & {event["type"] for event in listener.control.history}


def assert_goes_on_to(listener, track, within_seconds=3):
    """What the output still held of the last track may come first; then this track, from its start."""
    heard = listener.audio.frames(within_seconds * RATE)
    start_at = heard.tobytes().find(track.pcm()[:64].tobytes()) // 4
    assert start_at >= 0, "the track was not heard"
    assert_same(heard[start_at:], track.pcm()[:len(heard) - start_at])


@pytest.mark.parametrize("delay", [0, 0.1], ids=["prompt", "100 ms answers"])
def test_a_track_loaded_while_a_connection_check_replaces_the_access_point_plays(spotify, listener, delay):
    first, second = spotify.catalogue.add(seconds=60), spotify.catalogue.add(seconds=60)
    start(spotify, first, second)
    assert_plays(listener, first.pcm()[:RATE])

    spotify.delay = delay
    listener.control.command("check_connection")
    assert spotify.connect.command("skip_next")
    listener.control.expect("player.track_changed", track_id=second.uri)
    assert_goes_on_to(listener, second)
    assert "engine.error" not in {event["type"] for event in listener.control.history}
