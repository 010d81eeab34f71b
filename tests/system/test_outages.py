"""The real engine while the network between it and the service is gone, as when a laptop's Wi-Fi goes."""

import time
import types

import pytest

from harness import wait_for
from harness.engine import Engine
from harness.listening import RATE, Listener
from harness.network import ServiceLink

# The longest that a test waits for what an outage leads to, in seconds.
LONG = 240
# Each test lasts as long as its outage, which is minutes.
pytestmark = pytest.mark.timeout(6 * 60)


@pytest.fixture
def laptop(sandbox, spotify):
    """A signed-in engine that Spotify lists, on a link that can be cut, with its audio taken as it is heard."""
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    link, engine = ServiceLink(sandbox), Engine(sandbox)
    control, audio = engine.connect(), engine.connect_audio()
    control.expect("spotify.registered")
    audio.play()
    return types.SimpleNamespace(link=link, engine=engine, control=control, audio=audio)


def heard_seconds(audio):
    return len(audio.heard) / 4 / RATE


def logged(engine, text):
    wait_for(lambda: text in engine.process.log, repr(text), timeout=LONG, interval=0.5)


def silent_for(audio, seconds):
    wait_for(lambda: audio.last_heard and time.monotonic() - audio.last_heard > seconds + 1.5,
             f"{seconds} s of silence", timeout=LONG, interval=0.5)


def play(spotify, laptop, track):
    assert spotify.connect.transfer([track.uri], paused=True)
    assert spotify.connect.command("resume")
    # The read-ahead is full long before this.
    wait_for(lambda: heard_seconds(laptop.audio) > 4, "the music")


def assert_plays_on_where_it_stopped(spotify, laptop, track):
    stopped = heard_seconds(laptop.audio)
    wait_for(lambda: heard_seconds(laptop.audio) > stopped + 3, "the music to come back", timeout=40)
    heard = Listener({"track": track.pcm()}).stretches(bytes(laptop.audio.heard))
    assert {each.track for each in heard} == {"track"} and heard[0].start == 0, heard
    # Where the music comes back without a seam, the two are one stretch.
    assert all(abs(later.start - earlier.stop) < 0.5 for earlier, later in zip(heard, heard[1:])), heard
    spotify.connect.state(track=track.uri, playing=True)


def just_after_the_keep_alive_and_a_ping(spotify):
    """Waits until the access point's keep-alive and a ping of the dealer, whose pong has reached the engine, have both
    just been. The next of either is then due too late to be missed before the end of a silence that is longer than a
    track used to wait for its audio.

    The keep-alive comes a minute into the session, within a second of the dealer's third ping, in either order. A cut
    before that ping would lose it: the dealer would be given up three seconds into the outage instead of half a
    minute, and the session rebuilt before the silence is over. A cut at the ping after it would come half a minute
    after the keep-alive, whose next one would then fail in the silence and end the session."""
    dealer = spotify.dealer.connections[-1]
    wait_for(lambda: spotify.access_point.clients[-1].pongs and dealer.pinged_at
             and time.monotonic() - dealer.pinged_at < 3 and dealer.delivered(),
             "the keep-alive and a ping", timeout=120, interval=0.1)


@pytest.mark.parametrize("until", ["silence", "rebuild"])
def test_an_outage_longer_than_the_fetched_audio_costs_silence_but_not_the_track(spotify, laptop, until):
    track = spotify.catalogue.add(seconds=240)
    play(spotify, laptop, track)
    if until == "silence":
        just_after_the_keep_alive_and_a_ping(spotify)
    laptop.link.cut()
    if until == "silence":
        silent_for(laptop.audio, 20)
        assert "rebuilding" not in laptop.engine.process.log
    else:
        logged(laptop.engine, "spotify session lost after")
    laptop.link.restore()
    assert_plays_on_where_it_stopped(spotify, laptop, track)


def outage_beyond_the_first_rebuild(laptop):
    """Longer than the fetched audio, the dealer's minute and the first rebuild of the session, which fails while the
    network is still down."""
    laptop.link.cut()
    logged(laptop.engine, "session ended: ")
    laptop.link.restore()


def test_music_lost_in_a_long_outage_comes_back_by_itself_where_it_stopped(spotify, laptop):
    track = spotify.catalogue.add(seconds=240)
    play(spotify, laptop, track)
    outage_beyond_the_first_rebuild(laptop)
    assert_plays_on_where_it_stopped(spotify, laptop, track)


def test_music_paused_over_a_long_outage_is_kept_and_play_resumes_it_where_it_stopped(spotify, laptop):
    track = spotify.catalogue.add(seconds=240)
    assert spotify.connect.transfer([track.uri], position_ms=20_300, paused=True)
    laptop.control.expect("player.paused", position_ms=20_300)

    outage_beyond_the_first_rebuild(laptop)
    laptop.control.expect("spotify.registered")
    spotify.connect.state(track=track.uri, active=True, paused=True, position=20_300)
    assert spotify.connect.command("resume")
    wait_for(lambda: heard_seconds(laptop.audio) > 2, "the music")
    heard = Listener({"track": track.pcm()}).stretches(bytes(laptop.audio.heard))
    assert heard[0].track == "track" and abs(heard[0].start - 20.3) < 0.05, heard
