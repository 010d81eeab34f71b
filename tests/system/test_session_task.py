"""The session task of the real engine: signing in and out, refusals and retries."""

import os
import re
import stat

import numpy
import pytest

from harness import wait_for
from harness.engine import Engine
from harness.sandbox import BUILD
from peers.spotify.access_point import Fault, Refusal
from peers.spotify.protobuf import encode


def test_from_an_empty_cache_to_music_and_back(sandbox, spotify):
    engine = Engine(sandbox, "--device-name", "Kitchen")
    control, audio = engine.connect(), engine.connect_audio()
    control.expect("spotify.sign_in_required")
    control.command("play")
    control.command("sign_in")
    control.expect("spotify.auth_required")
    control.expect("spotify.registered", active=False)

    assert [each.query["redirect_uri"] for each in spotify.accounts.authorizations] == ["http://127.0.0.1:5588/login"]
    page = spotify.accounts.browser_page
    wait_for(lambda: page.exists() and "Spotify sign-in complete" in page.read_text(), "the result page")
    assert stat.S_IMODE((engine.cache / "credentials.json").stat().st_mode) == 0o600
    spotify.connect.state(name="Kitchen", active=False)

    track = spotify.catalogue.add("Skylark", seconds=5)
    spotify.connect.transfer([track.uri], paused=True)
    control.expect("spotify.connected")
    assert control.expect("player.track_changed") == {
        "album": "Moorland", "artists": ["The Larks", "A Guest"], "continuous": False, "duration_ms": 5000,
        "artwork_url": f"https://i.scdn.co/image/{track.covers[640].hex()}", "reset_before_decode": True,
        "title": "Skylark", "track_id": track.uri}
    control.command("play")
    control.expect("player.playing", position_ms=0)
    assert numpy.abs(audio.frames(60_000).astype(int) - track.pcm()[:60_000]).max() <= 1
    control.expect("player.position_changed")

    spotify.connect.set_volume(1000)
    wait_for((engine.cache / "volume").exists, "the stored volume")
    control.command("sign_out")
    control.expect("spotify.inactive")
    wait_for(lambda: spotify.connect.inactive_notices, "the device to go inactive")
    assert not list(engine.cache.iterdir())
    assert "-secret" not in engine.process.log


def test_a_cancelled_sign_in_can_be_tried_again(sandbox, spotify):
    control = Engine(sandbox).connect()
    control.expect("spotify.sign_in_required")
    spotify.accounts.user = "denies"
    control.command("sign_in")
    control.expect("spotify.reconnecting", attempt=1)
    control.expect("spotify.sign_in_required")

    spotify.accounts.user = "approves"
    control.command("sign_in")
    control.expect("spotify.registered")


@pytest.mark.parametrize("refusal, code", [(Refusal.BAD_CREDENTIALS, "authentication_failed"),
                                           (Refusal.PREMIUM_REQUIRED, "premium_required")])
def test_a_refused_account_ends_the_session_for_good(sandbox, spotify, refusal, code):
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    spotify.access_point.script(refusal)
    control = Engine(sandbox).connect()
    control.expect("engine.error", code=code, message="the Spotify session cannot be established")
    assert control.command("play")["payload"]["code"] == "session_gone"


def test_a_welcome_without_reusable_credentials_is_a_failed_login_and_the_stored_ones_stay(sandbox, spotify):
    cache = sandbox.folder("cache")
    spotify.accounts.store_credentials(cache)
    stored = (cache / "credentials.json").read_bytes()
    spotify.access_point.script(*[Fault.WELCOME_WITHOUT_CREDENTIALS] * 6)
    engine = Engine(sandbox)
    control = engine.connect()
    control.expect("engine.error", code="authentication_failed")
    assert (cache / "credentials.json").read_bytes() == stored
    control.command("shutdown")
    assert engine.process.wait(20) == 0

    # So the next start needs no browser.
    Engine(sandbox).connect().expect("spotify.registered")
    assert spotify.access_point.logins[-1].auth_data == spotify.reusable_credentials
    assert not spotify.accounts.authorizations


def test_a_busy_service_is_tried_again_and_a_connection_check_cuts_the_wait_short(sandbox, spotify):
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    spotify.access_point.script(*[Refusal.TRY_ANOTHER] * 6 * 5)
    engine = Engine(sandbox)
    control = engine.connect()
    control.expect("spotify.reconnecting", attempt=1)
    # The waits would add up to longer than `expect` does.
    for attempt in (2, 3, 4, 5):
        control.expect("spotify.reconnecting", attempt=attempt)
        control.command("check_connection")
    control.expect("spotify.registered")
    assert "reconnecting in 16s (attempt 5)" in engine.process.log
    assert "connection check: reconnecting now instead" in engine.process.log


def test_a_busy_token_service_does_not_end_the_session_for_good(sandbox, spotify):
    timeout, too_many_attempts, try_again_later = (encode({2: code}) for code in (4, 6, 8))
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    spotify.login5.server.script(".*", spotify.login5.challenge(), timeout, too_many_attempts, try_again_later)
    control = Engine(sandbox).connect()
    control.expect("spotify.reconnecting", attempt=2)
    control.command("check_connection")
    control.expect("spotify.registered")


def test_on_shutdown_the_device_leaves_spotify_even_with_its_output_blocked(sandbox, spotify):
    spotify.accounts.store_credentials(sandbox.folder("cache"))
    engine = Engine(sandbox)
    control, audio = engine.connect(), engine.connect_audio()
    spotify.connect.transfer([spotify.catalogue.add().uri])
    audio.frames(1)
    spotify.connect.state(playing=True)

    control.command("shutdown")
    assert engine.process.wait(20) == 0
    assert (spotify.connect.active_device, spotify.connect.inactive_notices, spotify.connect.removals) == ("", 1, 1)


def test_bad_service_settings_are_one_clear_error(sandbox, spotify):
    spotify.write_settings(login6_host="nowhere")
    engine = Engine(sandbox)
    assert engine.process.wait(20) == 1
    assert "login6_host" in engine.process.log


# So that an engine which reads without a bound fails at once. Sanitizers reserve far more address space
# than that for their own bookkeeping.
WITHIN_A_GIBIBYTE = () if "san" in BUILD.name else ("prlimit", f"--as={1 << 30}")


def sparse_file(path):
    with path.open("wb") as file:
        file.truncate(3 << 30)


UNREADABLE = {"link to /dev/zero": lambda path: path.symlink_to("/dev/zero"), "3 GB file": sparse_file,
              "FIFO": os.mkfifo}


@pytest.mark.parametrize("make", UNREADABLE.values(), ids=list(UNREADABLE))
@pytest.mark.parametrize("place", ["settings", "ca_file", "credentials"])
def test_a_file_too_large_to_read_or_that_never_ends_is_refused_by_name(sandbox, spotify, place, make):
    cache = sandbox.folder("cache")
    spotify.accounts.store_credentials(cache)
    path = {"settings": sandbox.root / "service.json", "ca_file": sandbox.root / "ca.pem",
            "credentials": cache / "credentials.json"}[place]
    path.unlink(missing_ok=True)
    make(path)
    if place == "ca_file":
        spotify.write_settings(ca_file=str(path))
    engine = Engine(sandbox, env={"CORVANE_SERVICE_CONFIG": str(path)} if place == "settings" else {},
                    launcher=WITHIN_A_GIBIBYTE)

    if place == "credentials":
        engine.connect().expect("spotify.sign_in_required")
    else:
        assert engine.process.wait(20) == 1
    assert re.search(f"{re.escape(str(path))} (is not a regular file|is larger than [0-9]+ bytes)", engine.process.log)
