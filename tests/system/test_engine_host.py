"""The engine's command line, parent watch and control socket."""

import ctypes
import json
import os
import pathlib
import re
import socket
import stat
import struct
import sys

import pytest

from harness import wait_for
from harness.engine import CORVANE, ControlClient, Engine, frame

MAX_FRAME = 262_144


def outcome(reply):
    return reply["payload"]["code"] if reply["type"] == "engine.error" else reply["type"]


def test_version_record(sandbox):
    result = sandbox.run(CORVANE, "version")
    record = {"helper_version": "1.3.0", "protocol_version": 1, "castora_version": "0.8.0",
              "supported_audio_formats": ["s16le", "f32le"], "audio_backend_compiled_in": False,
              "auth_methods": ["oauth"]}
    assert (result.stdout, result.stderr) == (json.dumps(record, indent=2) + "\n", "")


def test_help_goes_to_standard_output_and_usage_errors_to_standard_error(sandbox):
    for words, text in [("--help", "airplay-unpair"), ("help", "airplay-unpair"), ("help serve", "--oauth-port"),
                        ("serve --help", "The helper is the server")]:
        result = sandbox.run(CORVANE, *words.split())
        assert text in result.stdout and not result.stderr, words
    probe = "airplay-probe --host h "
    for words in ["", "--version", "dance", "help dance", "serve", "version serve", "airplay-pair",
                  "serve --control-socket c --oauth-port 70000", "serve --control-socket c --parent-pid 7",
                  "serve --control-socket c --exit-with-parent --parent-pid 0", probe + "--pauses -1", probe + "--seconds -1",
                  probe + "--pitch high", probe + "--pulse yes", probe + "--member a b"]:
        result = sandbox.run(CORVANE, *words.split(), check=False)
        assert (result.returncode, result.stdout) == (2, "") and "Usage" in result.stderr, words
    # Values may begin with "-"; a failed command is one error record and status 1.
    failed = sandbox.run(CORVANE, *(probe + "--volume -20 --member -m --seconds 0").split(), check=False)
    assert failed.returncode == 1 and failed.stderr.count(" ERROR ") == 1
    assert "ERROR corvane] airplay probe failed: " in failed.stderr


def test_every_command_gets_one_reply_with_its_id(sandbox):
    control = Engine(sandbox, "--device-name", "-dashed", session=False).connect()
    airplay = {"kind": "airplay", "host": "127.0.0.1"}
    for name, payload, expected in [
        *[(name, {}, "no_session") for name in ("play", "pause", "next", "previous", "sign_in", "sign_out")],
        ("Play", {}, "unknown_command"),
        ("check_connection", {}, "engine.ack"),
        ("seek", {"position_ms": 2**32 - 1}, "no_session"),
        *[("seek", {"position_ms": value}, "bad_payload") for value in (2**32, -1, 5.0, "5", None)],
        *[("set_volume", {"volume": value}, "engine.ack") for value in (0, 1, 0.5, -0.0)],
        *[("set_volume", {"volume": value}, "bad_payload") for value in (1.0001, -0.1, True)],
        ("set_shuffle", {"enabled": True}, "no_session"),
        ("set_repeat", {"enabled": 1}, "bad_payload"),
        ("select_output", {"kind": "local", "hold": "yes"}, "engine.ack"),
        ("select_output", {"kind": "Local"}, "bad_payload"),
        ("select_output", {**airplay, "members": ["::1"] * 8}, "airplay_failed"),
        *[("select_output", {**airplay, "members": value}, "bad_payload") for value in (None, "a", ["a"] * 9, ["a b"])],
        *[("pair_output", {"host": value}, "bad_payload") for value in ("", "a" * 254, "fe80::1%eth0", 7)],
        ("pair_output", {"host": "127.0.0.1", "name": "é" * 200}, "pairing_failed"),
        ("release_output", {}, "no_held_output"),
        *[("submit_pairing_code", {"code": value}, "bad_payload") for value in ("123", "123456789", " 1234", 1234)],
        ("submit_pairing_code", {"code": "0000"}, "no_pairing"),
        ("cancel_pairing", {}, "engine.ack"),
    ]:
        assert outcome(control.command(name, **payload)) == expected, (name, payload)
    control.expect("output.changed", kind="local", name=None)
    control.expect("output.failed", name="AirPlay", cause="unreachable")
    control.expect("output.pairing_failed", name="é" * 128, cause="failed")
    control.expect("output.pairing_failed", name=None, cause="expired")


def test_frames_may_be_split_joined_and_as_large_as_the_limit(sandbox):
    engine = Engine(sandbox, session=False)
    control = engine.connect()
    assert control.ready["payload"] == {"castora_version": "0.8.0", "helper_version": "1.3.0", "protocol_version": 1}
    check = {"v": 1, "type": "command.check_connection"}

    split = frame({**check, "id": 2**64 - 1})
    control.socket.sendall(frame(check) + frame([1, "command.play", 7]) + split[:2])
    assert control.receive_bytes() == b'{"v":1,"type":"engine.ack"}'
    assert control.receive_bytes() == (b'{"v":1,"type":"engine.error","id":7,"payload":{"code":"no_session",'
                                       b'"message":"no Spotify session is attached to this helper"}}')
    for byte in split[2:]:
        control.socket.sendall(bytes([byte]))
    assert control.receive()["id"] == 2**64 - 1

    control.socket.sendall(frame(json.dumps({**check, "id": 8}).encode().ljust(MAX_FRAME)))
    assert control.receive()["id"] == 8
    assert outcome(control.command("shutdown")) == "engine.ack"
    assert engine.process.wait(20) == 0 and not engine.control_path.exists()


def test_a_hostile_client_is_dropped_and_the_next_is_served(sandbox):
    engine = Engine(sandbox, session=False)
    play = b'{"v":1,"type":"command.play"'
    for data in [struct.pack(">I", 0), struct.pack(">I", MAX_FRAME + 1), frame(b"\xff"), frame(b"[1]"),
                 frame(play + b"}x"), frame(play + b"}\0"), frame(play + b',"v":1}'), frame(play + b',"id":-1}'),
                 frame(play + b',"payload":' + b"[" * 100_000 + b"]" * 100_000 + b"}")]:
        control = engine.connect()
        control.socket.sendall(data)
        with pytest.raises(EOFError):
            control.receive()

    control = engine.connect()
    control.socket.sendall(frame({"v": 2, "type": "command.dance", "id": 3}))
    reply = control.receive()
    assert (outcome(reply), reply["id"]) == ("protocol_version", 3)
    with pytest.raises(EOFError):
        control.receive()

    # One client leaves before it is greeted, another before it is answered.
    control = engine.connect()
    with socket.socket(socket.AF_UNIX) as impatient:
        impatient.connect(str(engine.control_path))
    control.socket.shutdown(socket.SHUT_RD)
    control.socket.sendall(frame(play + b"}"))
    assert outcome(engine.connect().command("check_connection")) == "engine.ack"


def test_sockets_are_private_and_replace_only_stale_sockets(sandbox):
    killed = Engine(sandbox)
    killed.connect()
    killed.process.kill()
    killed.process.wait()

    engine = Engine(sandbox, "--exit-on-disconnect")
    control = engine.connect()
    assert control.receive() == {"v": 1, "type": "audio.format",
                                 "payload": {"channels": 2, "sample_format": "s16le", "sample_rate": 44100}}
    assert re.search("(?s)audio socket listening.*removed stale control socket", engine.process.log)
    paths = {"control": engine.control_path, "audio": engine.audio_path}
    assert [stat.S_IMODE(path.stat().st_mode) for path in paths.values()] == [0o600, 0o600]
    # A browser that the engine opens for a sign-in must not keep its sockets open.
    engine.connect_audio()
    descriptors = pathlib.Path(f"/proc/{engine.process.pid}/fdinfo")
    inherited = [info.name for info in descriptors.iterdir() if int(info.name) > 2 and
                 not int(re.search(r"flags:\s+(\d+)", info.read_text())[1], 8) & os.O_CLOEXEC]
    assert len(list(descriptors.iterdir())) > 6 and not inherited
    control.close()
    assert engine.process.wait(20) == 0

    for role, path in paths.items():
        path.write_text("precious")
        refused = Engine(sandbox).process
        assert refused.wait(20) == 1 and list(sandbox.runtime.iterdir()) == [path] and path.read_text() == "precious"
        assert f"ERROR corvane] control server failed: {role} socket path exists and is not a socket" in refused.log
        path.unlink()

    too_long = sandbox.run(CORVANE, "serve", "--control-socket", sandbox.runtime / ("s" * 108), check=False)
    assert too_long.returncode == 1 and not list(sandbox.runtime.iterdir())


PARENT = """
import os, subprocess, sys, threading
def launch():
    global engine
    engine = subprocess.Popen(sys.argv[1:] + ["--parent-pid", str(os.getpid())], stderr=subprocess.PIPE)
    while b"listening" not in engine.stderr.readline():
        pass
thread = threading.Thread(target=launch)
thread.start()
thread.join()
print("engine", engine.pid, flush=True)
engine.wait()
"""


def become_subreaper(sandbox):
    """Orphans of this process's descendants become its children, as under a desktop's service manager."""
    set_child_subreaper = 36
    ctypes.CDLL(None).prctl(set_child_subreaper, 1, 0, 0, 0)
    sandbox.callback(ctypes.CDLL(None).prctl, set_child_subreaper, 0, 0, 0, 0)


def reap(pid):
    """The exit status of a child of this process, once it has ended."""
    def ended():
        reaped, status = os.waitpid(pid, os.WNOHANG)
        return reaped and [os.waitstatus_to_exitcode(status)]

    return wait_for(ended, f"process {pid} to end")[0]


def test_the_engine_outlives_the_spawning_thread_but_not_its_parent(sandbox):
    # As a subreaper this process inherits the orphan and can read its exit status.
    become_subreaper(sandbox)
    path = sandbox.runtime / "control.sock"
    parent = sandbox.start(sys.executable, "-c", PARENT, CORVANE, "serve", "--control-socket", path,
                           "--exit-with-parent")
    pid = int(parent.wait_for_log(r"engine (\d+)\n")[1])
    wait_for(lambda: len(os.listdir(f"/proc/{parent.pid}/task")) == 1, "the spawning thread to end")
    control = ControlClient(path)
    assert outcome(control.command("check_connection")) == "engine.ack"

    parent.kill()
    parent.wait()
    with pytest.raises(EOFError):
        control.receive()
    assert os.waitpid(pid, 0) == (pid, 0)


# Starts the engine once it has itself ended, as when the application dies while the engine still loads.
LATE_START = """
import os, sys
launcher = os.getpid()
gone, alive = os.pipe()
if engine := os.fork():
    print("engine", engine, flush=True)
else:
    os.close(alive)
    os.read(gone, 1)
    os.execv(sys.argv[1], sys.argv[1:] + ["--parent-pid", str(launcher)])
"""


def test_an_engine_whose_launcher_ended_before_the_watch_began_binds_nothing(sandbox):
    # The orphan's parent is then this subreaper, not init.
    become_subreaper(sandbox)
    path = sandbox.runtime / "control.sock"
    launcher = sandbox.start(sys.executable, "-c", LATE_START, CORVANE, "serve", "--control-socket", path,
                             "--exit-with-parent")
    engine = int(launcher.wait_for_log(r"engine (\d+)\n")[1])
    assert launcher.wait(20) == 0
    assert reap(engine) == 0
    assert "WARN  corvane::parentwatch] parent process is already gone; not starting" in launcher.log
    assert not list(sandbox.runtime.iterdir())


def test_an_engine_whose_parent_is_already_gone_binds_nothing(sandbox):
    # The first process of a new process namespace has its parent outside it, so it sees none.
    path = sandbox.runtime / "control.sock"
    orphan = sandbox.run("unshare", "--pid", "--fork", CORVANE, "serve", "--control-socket", path,
                         "--exit-with-parent", check=False)
    assert orphan.returncode == 0 and "WARN  corvane::parentwatch] parent process is already gone" in orphan.stderr
    assert not list(sandbox.runtime.iterdir())
