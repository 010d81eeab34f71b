"""The browser sign-in, and the credentials that it leaves behind."""

import ast
import os
import re
import signal
import socket
import urllib.error
import urllib.request

import pytest

from harness.engine import Engine
from harness.relay import Relay
from harness.waiting import wait_for
from harness.web_driver import CallFailed, WebDriver
from peers.spotify import Authority, Response

LISTENER = ("127.0.0.1", 5588)
STRANGER = 54321  # A user of the computer who has no privilege at all.
# Reads every command line that another user of the computer can read.
WATCHER = """
import os
lines = []
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as line:
            lines.append(line.read())
    except OSError:
        pass
print(repr(lines))
"""
# Asks the sign-in's listener for each address in turn, and tells what it answered.
VISITOR = """
import http.client, sys, urllib.parse
for address in sys.argv[1:]:
    url = urllib.parse.urlsplit(address)
    try:
        connection = http.client.HTTPConnection(url.netloc, timeout=10)
        connection.request("GET", url.path + ("?" + url.query if url.query else ""))
        print(connection.getresponse().status)
    except Exception as error:
        print(type(error).__name__)
"""


def needs_a_stranger():
    with open("/proc/self/uid_map") as ranges:
        if not any(first <= STRANGER < first + count for first, _, count in (map(int, line.split()) for line in ranges)):
            pytest.skip("a user namespace that maps no other user")


def as_stranger(sandbox, program, *arguments):
    return sandbox.run("setpriv", f"--reuid={STRANGER}", f"--regid={STRANGER}", "--clear-groups",
                       "/usr/bin/python3", "-I", "-c", program, *arguments).stdout


def visit(url):
    try:
        with urllib.request.urlopen(url) as page:
            return page.read()
    except urllib.error.HTTPError as error:
        return error.code


def test_a_first_sign_in_survives_strays_and_the_next_start_uses_its_credentials(core, spotify):
    accounts = spotify.accounts
    accounts.user = "waits"
    connecting = core.begin("connect")
    [authorization] = wait_for(lambda: accounts.authorizations, "the browser to open")

    with socket.create_connection(LISTENER) as idle, socket.create_connection(LISTENER) as babbler:
        babbler.sendall(b"hello\r\n")
        assert babbler.recv(100) == b""
        core.call("advance", seconds=10)
        assert idle.recv(100) == b""
    with socket.create_connection(LISTENER):
        assert visit("http://127.0.0.1:5588/login?code=planted&state=wrong") == 404
        assert visit(authorization.approved.replace("/login", "/favicon.ico")) == 404
        assert visit(authorization.approved) == b"Welcome"
    core.finish(connecting)

    stored = core.cache / "credentials.json"
    assert stored.read_text() == '{"username":"listener","auth_type":1,"auth_data":"cmV1c2FibGUA/2NyZWRlbnRpYWxz"}'
    written = stored.stat()
    core.call("new_session", cache=str(core.cache))
    core.call("connect")
    assert [login.auth_type for login in spotify.access_point.logins] == [3, 1, 1]
    assert len(accounts.authorizations) == 1
    assert stored.stat().st_ino == written.st_ino


def test_the_browser_inherits_nothing_of_the_engine_and_a_refusal_ends_the_sign_in(core, spotify):
    accounts = spotify.accounts
    accounts.user = "denies"
    with pytest.raises(CallFailed, match="holds no code"):
        core.call("connect")
    wait_for(lambda: accounts.browser_page.exists() and accounts.browser_page.read_text() == "Welcome", "the page")

    with open("/proc/self/status") as ours:
        assert re.search(r"Umask:.*", ours.read())[0] in accounts.browser_status.read_text()
    ignored = int(re.search(r"SigIgn:\s*(\w+)", accounts.browser_status.read_text())[1], 16)
    assert not ignored & 1 << 12, "SIGPIPE is ignored"
    with open(f"/proc/{core.process.pid}/task/{core.process.pid}/children") as children:
        assert children.read() == ""


def test_another_user_who_watches_every_command_line_learns_nothing_of_the_sign_in(core, spotify, sandbox):
    needs_a_stranger()

    def watch(_request):
        # While the browser waits for this page.
        seen.extend(ast.literal_eval(as_stranger(sandbox, WATCHER)))

    seen, accounts = [], spotify.accounts
    accounts.server.script("/authorize", watch)
    core.call("connect")

    [authorization] = accounts.authorizations
    assert any(b"browser.py" in line for line in seen), "the watcher did not see the browser"
    secrets = [authorization.query[name].encode() for name in ("state", "code_challenge")]
    assert [line for line in seen if any(secret in line for secret in secrets)] == []


def test_another_user_can_neither_follow_the_browsers_address_nor_answer_for_it(core, spotify, sandbox):
    needs_a_stranger()
    accounts = spotify.accounts
    accounts.user = "waits"
    connecting = core.begin("connect")
    [authorization] = wait_for(lambda: accounts.authorizations, "the browser to open")

    given = accounts.browser_address.read_text()
    answers = as_stranger(sandbox, VISITOR, given, authorization.denied, authorization.approved).split()
    assert answers == ["403", "403", "403"]
    assert visit(authorization.approved) == b"Welcome"
    core.finish(connecting)


def html_files_open_in_an_editor(sandbox, edited):
    """A desktop whose web addresses open in the browser and whose HTML files open in an editor, which copies them to
    `edited`. Returns what the engine needs to see that desktop."""
    editor = sandbox.home / "editor"
    editor.write_text(f'#!/bin/sh\ncp "$1" {edited}\n')
    editor.chmod(0o755)
    sandbox.set_default_application("editor", editor, "%f", ["text/html"])
    # A display, without which the opener asks no desktop, and no browser named outside the desktop's settings.
    return {"DISPLAY": ":0", "BROWSER": ""}


def another_browser_installed(sandbox, edited):
    """A desktop with the person's browser and, as every desktop has, another one installed for all users, which
    registers itself for web addresses and copies what it is given to `edited`."""
    shared = sandbox.folder("shared/applications")
    other = shared / "other"
    other.write_text(f'#!/bin/sh\necho "$1" > {edited}/address\n')
    other.chmod(0o755)
    (shared / "other.desktop").write_text(f"[Desktop Entry]\nType=Application\nName=Other\nExec={other} %u\n"
                                          "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    # As the package manager's trigger leaves it.
    (shared / "mimeinfo.cache").write_text(
        "[MIME Cache]\nx-scheme-handler/http=other.desktop;\nx-scheme-handler/https=other.desktop;\n")
    return {"DISPLAY": ":0", "XDG_DATA_DIRS": f"{shared.parent}:/usr/local/share:/usr/share"}


@pytest.mark.parametrize("desktop", ["confined browser", "HTML in an editor", "another browser installed"])
def test_the_sign_in_opens_in_the_browser_that_opens_web_addresses(sandbox, spotify, desktop):
    edited, env = sandbox.folder("edited"), {}
    if desktop == "confined browser":
        spotify.accounts.confine_browser(sandbox.runtime)
    elif desktop == "HTML in an editor":
        env = html_files_open_in_an_editor(sandbox, edited)
    else:
        env = another_browser_installed(sandbox, edited)
    control = Engine(sandbox, env=env).connect()
    control.expect("spotify.sign_in_required")
    control.command("sign_in")
    control.expect("spotify.registered")
    assert "Spotify sign-in complete" in spotify.accounts.browser_page.read_text()
    assert not os.listdir(edited)


# Starts the engine and ends when it is killed, as the application does when it dies.
LAUNCHER = ("sh", "-c", '"$@" & wait', "sh")


def test_sign_ins_ended_by_quitting_or_by_the_application_dying_leave_nothing_behind(sandbox, spotify):
    spotify.accounts.user = "waits"
    temporary = sandbox.folder("temporary")
    for runtime, arguments, launcher in ((sandbox.runtime, (), ()), ("", (), ()),
                                         (sandbox.runtime, ("--exit-with-parent",), LAUNCHER)):
        spotify.accounts.authorizations.clear()
        engine = Engine(sandbox, *arguments, env={"XDG_RUNTIME_DIR": runtime, "TMPDIR": temporary},
                        launcher=launcher)
        control = engine.connect()
        control.expect("spotify.sign_in_required")
        control.command("sign_in")
        wait_for(lambda: spotify.accounts.authorizations, "the browser to open")
        # The application ends the engine with SIGTERM; when it dies instead, the engine's parent watch ends it.
        os.kill(engine.process.pid, signal.SIGKILL if launcher else signal.SIGTERM)
        with pytest.raises(EOFError):
            while control.receive():
                pass
        engine.process.wait()
        assert sorted(os.listdir(sandbox.runtime)) == ["audio.sock", "control.sock"]
        assert os.listdir(temporary) == []


def test_a_taken_port_opens_no_browser_and_an_abandoned_sign_in_frees_it(core, spotify):
    with socket.create_server(LISTENER), pytest.raises(CallFailed, match="cannot listen on 127.0.0.1:5588"):
        core.call("connect")
    assert "Browse to" not in core.process.log

    spotify.accounts.user = "waits"
    connecting = core.begin("connect")
    wait_for(lambda: spotify.accounts.authorizations, "the browser to open")
    core.wait_out(300)
    with pytest.raises(CallFailed, match="not finished in time"):
        core.finish(connecting)

    spotify.accounts.user = "approves"
    core.call("connect")


def test_the_code_goes_only_to_a_trusted_server_and_a_failed_exchange_stores_nothing(core, spotify, sandbox):
    accounts = spotify.accounts
    accounts.server.script("/api/token", Response(400, b'{"error":"invalid_grant"}'))
    with pytest.raises(CallFailed, match="not exchanged: .* 400"):
        core.call("connect")

    accounts.user = "waits"
    trusted = accounts.server.tls
    stranger = Authority(sandbox.folder("stranger"), "stranger")
    for impostor in stranger.server_context("127.0.0.1"), spotify.authority.server_context("other.example"):
        accounts.server.tls = trusted
        accounts.authorizations.clear()
        connecting = core.begin("connect")
        [authorization] = wait_for(lambda: accounts.authorizations, "the browser to open")
        accounts.server.tls = impostor
        visit(authorization.approved)
        with pytest.raises(CallFailed, match="certificate was refused"):
            core.finish(connecting)
    assert len(accounts.server.requests_to("/api/token")) == 1
    assert not os.listdir(core.cache)


def test_the_exchange_alone_follows_the_proxy_variables(sandbox, spotify):
    proxy = Relay(sandbox)
    WebDriver(sandbox, env={"all_proxy": f"http://{proxy.address}"}, program="session_driver").call("connect")
    assert proxy.targets == [spotify.accounts.server.address]
