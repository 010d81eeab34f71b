"""The popover of the real application, worked with real clicks and keys."""

import html
import os
import pathlib
import re
import shutil
import signal
import stat
import time
import urllib.error
import urllib.request

import pytest

from harness import wait_for
from harness.application import POPOVER, Application
from harness.desktop import Panel
from harness.network import ServiceLink
from harness.sandbox import BUILD, ROOT
from peers.spotify.access_point import Refusal
from peers.stand_in_engine import beside_an_engine


def play(household, *names):
    """Has the phone hand these tracks over, paused, to an application with an output and its popover open."""
    app = household.launch_signed_in()
    app.pick_output("Big Headphones")
    app.wait_for_output("Big Headphones")
    tracks = [household.spotify.catalogue.add(name, seconds=20, seed=1) for name in names]
    household.spotify.connect.transfer([track.uri for track in tracks], paused=True)
    app.find(f"{names[0]}, The Larks, A Guest")
    return app, tracks


def test_a_first_run_with_a_cancelled_sign_in(household):
    spotify, app = household.spotify, household.launch()
    spotify.accounts.user = "denies"
    app.process.wait_for_log("waiting for the user to sign in")
    app.open_popover()
    app.find("Welcome to Larkmoor")
    app.click("Connect Spotify")
    app.process.wait_for_log("(?s)sign-in did not complete.*waiting for the user to sign in")
    app.find("Choose Output", enabled=False)

    spotify.accounts.user = "approves"
    app.click("Connect Spotify")
    app.find("Spotify connected")
    app.pick_output("Big Headphones")
    app.click("Done")
    app.wait_for_output("Big Headphones")
    app.find("Spotify Connect: Ready · visible as Larkmoor")

    assert app.stop() == 0
    app = household.launch()
    app.open_popover()
    app.wait_for_output("Big Headphones")
    app.find("Spotify Connect: Ready · visible as Larkmoor")
    assert len(spotify.accounts.authorizations) == 2


SIGN_IN_LIMIT = 10  # seconds, in place of the five minutes that a person has


def visit(url):
    """The status of the answer."""
    try:
        with urllib.request.urlopen(url) as page:
            return page.status
    except urllib.error.HTTPError as error:
        return error.code


def test_connect_spotify_clicked_again_after_the_tab_was_closed_opens_a_new_sign_in_at_once(household):
    spotify, accounts = household.spotify, household.spotify.accounts
    spotify.write_settings(sign_in_limit=SIGN_IN_LIMIT)
    accounts.user = "waits"  # and closes the tab
    app = household.launch()
    app.open_popover()
    app.click("Connect Spotify")
    [first] = wait_for(lambda: accounts.authorizations, "the sign-in page")
    opened = time.monotonic()
    entrance = accounts.browser_address.read_text()

    app.click("Connect Spotify")
    [second] = wait_for(lambda: accounts.authorizations[1:], "a second sign-in page", timeout=5)
    assert accounts.browser_address.read_text() != entrance
    assert visit(entrance) == visit(first.approved) == 404
    assert visit(second.approved) == 200
    app.find("Spotify connected")

    # Had the first sign-in gone on, it would have ended by now, and given way to another that nobody asked for.
    wait_for(lambda: time.monotonic() > opened + SIGN_IN_LIMIT + 5, "the first sign-in's limit to pass", timeout=30)
    assert len(accounts.authorizations) == 2 and len(accounts.granted) == 1
    app.find("Spotify connected")


def test_the_sign_in_page_leads_back_to_larkmoor_in_the_desktops_words(household):
    """On a desktop whose panel is along the bottom, where "the top of your screen" would send the person astray."""
    household.panel.stop()
    Panel(household.sandbox, "bottom")
    app = household.launch()
    app.open_popover()
    app.click("Connect Spotify")
    app.find("Spotify connected")

    page = household.spotify.accounts.browser_page.read_text()
    approved, denied = (html.unescape(each) for each in re.findall(r'<p class="message">(.*?)</p>', page))
    for message in approved, denied:
        assert "on this computer" in message and not re.search(r"menu bar|top|bottom|screen|panel|tray", message)
    assert re.search(r"font-family:\s*([^,;]+)", page)[1] == "system-ui"
    assert not re.search(r"apple|Blink|SF Pro|Helvetica", page)

    # So does the popover's last step.
    app.pick_output("Big Headphones")
    app.find("You're ready")
    said = [each.name for each in app.elements()]
    assert not [name for name in said if re.search(r"menu bar|top of|bottom of|screen", name)], said


def test_credentials_that_are_gone_can_be_had_again(household):
    household.skip_first_run(signed_in=False)
    app = household.launch()
    app.open_popover()
    app.find("Spotify Connect: Not connected")
    app.click("Connect Spotify")
    app.find("Ready to receive")


def launch_in_trouble(household, trouble):
    household.skip_first_run()
    if trouble == "an engine that fails at every start":
        return household.launch(program=beside_an_engine(household.sandbox.folder("programs"),
                                                         '#!/bin/sh\necho >> "$0.starts"\nexit 3\n'))
    if trouble == "damaged credentials":
        (household.credentials / "credentials.json").write_text('{"username": "lark')
    else:
        household.spotify.access_point.script(
            Refusal.PREMIUM_REQUIRED if trouble == "an account without Premium" else Refusal.BAD_CREDENTIALS)
    return household.launch()


@pytest.mark.parametrize("trouble, status, headline", [
    ("an engine that fails at every start", "The playback engine failed to start after 5 attempts.",
     "Not ready to receive"),
    ("damaged credentials", "Not connected", "Not signed in"),
    ("refused credentials", "Could not sign in to Spotify.", "Spotify refused the sign-in"),
    ("an account without Premium", "Spotify Premium is required for playback.", "Spotify Premium required"),
])
def test_the_headline_says_what_holds_and_offers_the_way_out_that_exists(household, trouble, status, headline):
    app = launch_in_trouble(household, trouble)
    app.open_popover()
    app.find(f"Spotify Connect: {status}", timeout=60)
    app.find(headline, role="panel")
    assert not app.shown("Ready to receive")
    if trouble == "an engine that fails at every start":
        assert not app.shown("Connect Spotify")
        # The first start and the five that the budget allows.
        assert len((household.sandbox.root / "programs/corvane.starts").read_text()) == 6
        return
    stored = (household.credentials / "credentials.json").read_bytes()
    app.click("Connect Spotify")
    app.find("Ready to receive", role="panel")
    app.find("Spotify Connect: Ready · visible as Larkmoor")
    assert len(household.spotify.accounts.authorizations) == 1
    if trouble != "damaged credentials":
        # Spotify turned them down, but they are the user's.
        assert (household.credentials / "credentials.refused.json").read_bytes() == stored


def test_the_texts_place_larkmoor_on_this_computer(household):
    app = household.launch_signed_in()
    app.open_popover()
    said = {}

    def read(name):
        app.find(name)
        said.update((each.name, each) for each in app.elements())

    read(re.compile("under Devices in Spotify on any phone, tablet, or computer\\.$"))
    app.open_settings("Output")
    read("Larkmoor never falls back to the desktop's default output.")
    app.open_settings("Spotify")
    read(re.compile("^Signing out removes the stored Spotify credentials from this computer\\."))
    app.close_settings()
    app.open_popover()
    app.click(re.compile("Choose an output"))
    read("Larkmoor plays here only. Every other program keeps using Speakers.")
    assert not [name for name in said if re.search(r"\bMac\b|macOS", name)]


def test_transport_and_volume(household):
    connect = household.spotify.connect
    app, (first, second) = play(household, "Skylark", "Curlew")
    app.click("Next track")
    connect.state(track=second.uri)
    app.find(re.compile("^Curlew"))
    app.click("Previous track")
    connect.state(track=first.uri)
    app.find(re.compile("^Skylark"))

    headphones = household.sound.record("headphones")
    app.click("Play")
    connect.state(playing=True)
    wait_for(lambda: headphones.sound, "music")
    app.click("Pause")
    connect.state(paused=True)
    app.find("Play")

    app.drag("Larkmoor volume", 0.25, 0.5, 0.8)
    app.find("Larkmoor volume", description="80 percent", value=(80, 0, 100))
    wait_for(lambda: household.setting("preferredVolume") == pytest.approx(0.8, abs=0.01), "the stored level")


def test_the_receivers_own_dial_turned_after_a_drag_has_the_last_word(household):
    kitchen = household.add_receiver("Kitchen")
    app = household.launch_signed_in()
    app.pick_output("Kitchen")
    app.wait_for_output("Kitchen")

    app.drag("Larkmoor volume", 0.5, 0.9)
    kitchen.session.report_volume(-21)

    def agree():
        return (kitchen.session.level == -21 and household.setting("preferredVolume") == pytest.approx(0.3)
                and app.shown("Larkmoor volume", description="30 percent"))

    wait_for(agree, "the dial's level everywhere")
    # Nothing tells of a level that stays unsent, so the three are watched for many of the throttle's intervals.
    watched = time.monotonic() + 1
    while time.monotonic() < watched:
        assert agree(), (kitchen.session.volumes, household.setting("preferredVolume"))


def test_connected_is_said_only_while_there_is_a_network(household):
    sandbox = household.sandbox
    wifi, link = sandbox.add_host(), ServiceLink(sandbox)
    sandbox.run("ip", "route", "add", "default", "via", wifi.address)
    app, _ = play(household, "Skylark")
    app.click("Play")
    household.spotify.connect.state(playing=True)
    before = household.spotify.connect.listed()
    connected = re.compile("^Spotify Connect: Connected")
    app.find(connected)

    link.cut()
    sandbox.run("ip", "route", "del", "default")
    wait_for(lambda: not app.shown(connected), "the popover to stop saying Connected", timeout=8)

    def noticed():
        assert not app.shown(connected)
        return "is not in Spotify's list until it is back" in app.process.log

    wait_for(noticed, "the engine to notice", timeout=60)
    sandbox.run("ip", "route", "add", "default", "via", wifi.address)
    link.restore()
    app.find(connected, timeout=30)
    assert household.spotify.connect.listed() is not before
    assert household.spotify.connect.command("pause")


def test_a_drag_seeks_once_to_where_it_ends(household):
    household.sandbox.env["QT_LOGGING_RULES"] = "dev.larkmoor.bridge.*=true"
    app, _ = play(household, "Skylark")
    app.drag("Playback position", 0.1, 0.3, 0.9, 0.525)
    household.spotify.connect.state(lambda state: 10_000 <= state.position < 11_000)
    app.find("Playback position", description="0:10 of 0:20", value=(10, 0, 20))
    assert app.process.log.count("command.seek") == 1


def test_a_receiver_is_paired_after_a_wrong_code(household):
    receiver = household.add_receiver("Living Room", code="4711")
    app = household.launch_signed_in()
    app.pick_output("Living Room")
    app.find(re.compile("^Type the code Living Room is showing"))
    app.type("1234")
    app.press("Return")
    app.find("That code didn't match. Living Room is showing a new one.")
    assert not receiver.identity.controllers

    app.type("4711")
    app.find("Pairing code", text="4711")
    app.click("Pair")
    app.wait_for_output("Living Room")
    assert len(receiver.identity.controllers) == 1 and "RECORD" in receiver.steps
    wait_for(lambda: household.remembered_output == "Living Room", "the receiver to be remembered")


@pytest.mark.parametrize("trouble", ["lock", "stop", "hang"])
def test_a_keyring_that_cannot_keep_a_pairing_is_blamed_and_not_the_network(household, trouble):
    household.add_receiver("Living Room", code="4711")
    app = household.launch_signed_in()
    getattr(household.keyring, trouble)()
    app.pick_output("Living Room")
    app.find(re.compile("^Type the code Living Room is showing"))
    app.type("4711")
    app.click("Pair")
    app.find(re.compile("^The desktop's keyring could not keep the pairing with Living Room\\."))
    said = [each.name for each in app.elements()]
    assert not [name for name in said if re.search("network|firewall|reach", name)], said
    assert household.remembered_output is None


def test_open_spotify_launches_the_handler_or_says_why_not(household):
    sandbox = household.sandbox
    program, folder = sandbox.home / "player", sandbox.home / "music"
    (sandbox.folder("home/.local/share/applications") / "player.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Player\nExec={program} opened\nPath={folder}\n")
    (sandbox.folder("home/.config") / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/spotify=player.desktop\n")
    app, _ = play(household, "Skylark")

    def expect_alert(detail):
        app.click("Open Spotify")
        app.find("Couldn’t open Spotify", role="alert message")
        app.find(detail)
        app.click("OK")
        app.wait_until_closed(POPOVER)
        app.open_popover()

    expect_alert("Install the Spotify app to open it from Larkmoor.")
    program.symlink_to("/usr/bin/touch")
    expect_alert("Spotify could not be launched. Try opening it from your application menu.")
    folder.mkdir()
    app.click("Open Spotify")
    wait_for((folder / "opened").exists, "the handler to run")


def descriptors(pid):
    """What each open descriptor of a process above the standard three refers to, by number."""
    folder = pathlib.Path(f"/proc/{pid}/fd")
    links = {}
    for entry in folder.iterdir():
        if int(entry.name) > 2:
            try:
                links[int(entry.name)] = os.readlink(entry)
            except FileNotFoundError:
                pass  # closed while we looked
    return links


def test_an_engine_started_while_local_sound_plays_holds_nothing_of_the_application(household):
    app, _ = play(household, "Skylark")
    [first] = app.engines
    os.kill(first, signal.SIGKILL)
    [engine] = wait_for(lambda: [pid for pid in app.engines if pid != first], "another engine")
    household.spotify.connect.listed()

    held = set(descriptors(app.process.pid).values())
    # Kernel objects without an identity of their own read alike in every process.
    shared = {fd: link for fd, link in descriptors(engine).items()
              if "memfd:" in link or (link in held and not link.startswith("anon_inode:"))}
    assert not shared, f"the engine inherited {shared} from the application"


@pytest.mark.parametrize("link, scheme", [("Website", "https"), ("Support", "mailto")])
def test_a_link_opened_while_local_sound_plays_reaches_a_handler_that_holds_nothing_of_the_application(
        household, link, scheme):
    sandbox = household.sandbox
    handler, report = sandbox.home / "handler", sandbox.home / "report"
    handler.write_text(f'#!/bin/sh\n{{ echo "$1"; for fd in /proc/$$/fd/*; do readlink "$fd"; done; }} > {report}.part\n'
                       f"mv {report}.part {report}\n")
    handler.chmod(0o755)
    (sandbox.folder("home/.local/share/applications") / "handler.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Handler\nExec={handler} %u\n")
    (sandbox.folder("home/.config") / "mimeapps.list").write_text(
        f"[Default Applications]\nx-scheme-handler/{scheme}=handler.desktop\n")
    app, _ = play(household, "Skylark")
    app.open_settings("About")
    app.click(re.compile(f"^{link}, "))

    wait_for(report.exists, "the handler to run")
    address, *held = report.read_text().splitlines()
    assert address.startswith(f"{scheme}:")
    assert not [target for target in held if "memfd:" in target]


def test_a_file_in_place_of_the_credentials_folder_is_told(household):
    household.skip_first_run(signed_in=False)
    household.credentials.parent.mkdir(parents=True)
    household.credentials.write_text("mine")
    app = household.launch()
    app.open_popover()
    app.click("Connect Spotify")
    app.find(re.compile(f"^Could not prepare {re.escape(str(household.credentials))} .*: Not a directory"))
    assert household.credentials.read_text() == "mine"


def test_the_credentials_folder_is_private_from_the_moment_it_is_made(household):
    trace = household.sandbox.logs / "folders.trace"
    # Not the household's, which is expected to end when asked.
    app = Application(household.sandbox, household.accessibility,
                      wrapper=("sh", "-c", 'umask 022 && exec "$@"', "sh",
                               "strace", "-f", "-qq", "-e", "trace=mkdir,mkdirat", "-o", trace))
    app.process.wait_for_log("waiting for the user to sign in")
    pattern = re.compile(rf'mkdir(?:at\(AT_FDCWD,)? ?\(?"{re.escape(str(household.credentials))}", (0\d+)\)')
    made = wait_for(lambda: pattern.findall(trace.read_text()), "the folder to be made")
    assert all(int(mode, 8) & 0o077 == 0 for mode in made), made
    assert household.credentials.stat().st_mode & 0o777 == 0o700


# The fallback for a run directory with too long a path lies in /tmp, which a test must not change for others: the
# application's /tmp is the folder TEMPORARY. What the test needs of the real /tmp stays in sight: the X server's
# socket, the sandbox, and the checkout and the build, which may lie in /tmp too.
PRIVATE_TMP = """set -e
kept=0
for path in /tmp/.X11-unix "$SANDBOX" "$CHECKOUT" "$BUILD"; do
    kept=$((kept + 1)); mkdir -p "/run/kept/$kept"; mount --bind "$path" "/run/kept/$kept"
done
mount --bind "$TEMPORARY" /tmp
kept=0
for path in /tmp/.X11-unix "$SANDBOX" "$CHECKOUT" "$BUILD"; do
    kept=$((kept + 1)); mkdir -p "$path"; mount --move "/run/kept/$kept" "$path"
done
eval "$SQUAT"
exec "$@\""""


def launch_on_the_fallback(household, squat=""):
    """Launches it where the user's folders leave no room for the sockets' names, and returns it with its /tmp."""
    sandbox = household.sandbox
    data, temporary = sandbox.folder("data/" + "long-" * 20), sandbox.folder("temporary")
    app = household.launch(env={"XDG_RUNTIME_DIR": "", "XDG_DATA_HOME": str(data), "SANDBOX": str(sandbox.root),
                                "CHECKOUT": str(ROOT), "BUILD": str(BUILD), "SQUAT": squat,
                                "TEMPORARY": str(temporary)},
                           wrapper=("unshare", "--mount", "sh", "-c", PRIVATE_TMP, "sh"))
    return app, temporary


def serving_from(temporary, known=()):
    """The folders in which an engine listens, once one of them is not among those `known`."""
    def found():
        folders = [socket.parent for socket in temporary.glob(f"larkmoor-{os.getuid()}-*/c.sock")]
        return set(folders) - set(known) and folders

    return wait_for(found, "an engine to listen")


def test_a_run_directory_that_another_user_made_first_is_not_needed(household):
    squat = f"mkdir -m 777 /tmp/larkmoor-{os.getuid()} && chown 65534 /tmp/larkmoor-{os.getuid()}"
    app, _ = launch_on_the_fallback(household, squat)
    app.process.wait_for_log("waiting for the user to sign in")
    app.open_popover()
    app.click("Connect Spotify")
    app.find("Spotify connected")


def test_launches_on_the_fallback_leave_at_most_the_folder_of_one_that_crashed(household):
    household.skip_first_run(signed_in=False)
    temporary = household.sandbox.folder("temporary")
    for ending in "crash", "quit", "quit", "quit", "quit":
        known = list(temporary.glob("*"))
        app, _ = launch_on_the_fallback(household)
        serving_from(temporary, known)
        if ending == "crash":
            app.process.kill()
            app.process.wait()
        else:
            assert app.stop() == 0
    household.app = None
    assert len(list(temporary.glob(f"larkmoor-{os.getuid()}-*"))) == 1


def test_a_fallback_folder_cleaned_away_comes_back_private_and_another_users_in_its_place_is_passed_over(household):
    household.skip_first_run(signed_in=False)
    app, temporary = launch_on_the_fallback(household)
    app.process.wait_for_log("waiting for the user to sign in")
    [folder] = serving_from(temporary)
    # As a cleaner of /tmp does on a computer that stays up for weeks; the engine then fails.
    shutil.rmtree(folder)
    os.kill(app.engines[0], signal.SIGKILL)
    assert serving_from(temporary) == [folder]
    assert stat.S_IMODE(folder.stat().st_mode) == 0o700
    wait_for(lambda: app.process.log.count("helper ready") == 2, "the next engine to be ready")

    shutil.rmtree(folder)
    folder.mkdir(mode=0o777)
    os.chown(folder, 65534, -1)
    app.open_settings("Advanced")
    app.click("Restart Audio Engine")
    [fresh] = serving_from(temporary)
    assert fresh != folder and stat.S_IMODE(fresh.stat().st_mode) == 0o700
    assert list(folder.iterdir()) == [] and folder.stat().st_uid == 65534
    wait_for(lambda: app.process.log.count("helper ready") == 3, "the restarted engine to be ready")


def test_a_refused_run_directory_is_told(household):
    household.skip_first_run()
    (household.sandbox.runtime / "dev.larkmoor.bridge").mkdir()
    (household.sandbox.runtime / "dev.larkmoor.bridge/run").write_text("mine")
    app = household.launch()
    app.open_popover()
    app.find(re.compile("^Could not use .*/dev.larkmoor.bridge/run for the playback engine: Not a directory"))


def test_relative_config_and_data_folders_are_passed_over_for_the_defaults(household):
    # Started from a folder of its own, as a launcher may, with values that mean nothing but that folder.
    household.skip_first_run()
    elsewhere = household.sandbox.folder("elsewhere")
    app = household.launch(cwd=elsewhere, env={"XDG_CONFIG_HOME": "relative folder", "XDG_DATA_HOME": "rel data",
                                               "XDG_RUNTIME_DIR": ""})
    household.spotify.connect.listed()
    (engine,) = app.engines
    arguments = pathlib.Path(f"/proc/{engine}/cmdline").read_bytes().split(b"\0")
    assert arguments[arguments.index(b"--cache-dir") + 1] == bytes(household.credentials)
    # The settings reach their file when the application next gets round to it, which may come after Spotify lists it.
    wait_for(lambda: household.setting("schemaVersion") == 1, "the settings in the default folder")
    assert (household.sandbox.home / ".local/share/dev.larkmoor.bridge/run").is_dir()

    app.open_popover()
    app.find("Ready to receive")
    app.open_settings()
    app.click("Launch Larkmoor at login")
    wait_for(household.autostart_entry.exists, "the entry in the autostart folder")
    assert not list(elsewhere.iterdir())
