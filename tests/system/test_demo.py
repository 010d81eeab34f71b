"""What `scripts/run --demo` starts."""

import hashlib
import pathlib
import re
import signal
import subprocess
import sys
import wave

import numpy

from harness import BUILD, ROOT, wait_for
from harness.desktop import Panel, WindowManager


def start_demo(sandbox):
    demo = sandbox.start(sys.executable, "-B", "-m", "demo", sandbox.root / "saved", name="demo", stdin=subprocess.PIPE,
                         bufsize=0, env={"PYTHONPATH": str(ROOT / "tests"), "LARKMOOR_BUILD": str(BUILD)})
    # Only the demo can end its daemons, so it is given the time to.
    sandbox.callback(demo.wait, 60)
    sandbox.callback(demo.terminate)
    return demo


def saved_files(sandbox):
    return {path: hashlib.sha256(path.read_bytes()).hexdigest()
            for path in (sandbox.root / "saved").rglob("*") if path.is_file()}


def test_without_a_desktop_it_leaves_a_screenshot_and_a_recording_that_later_runs_keep(sandbox):
    demo = start_demo(sandbox)
    demo.wait_for_log("your Spotify phone", timeout=150)
    demo.stdin.write(b"play 3\npause\n")
    demo.wait_for_log("Done.\nDone.\n")
    wait_for(lambda: demo.stdin.write(b"status\n") and "Paused on Larkmoor: Curlew" in demo.log, "the status",
             interval=0.2)
    children = sandbox.run("pgrep", "-P", demo.pid).stdout.split()
    home = re.search(rb"\0HOME=([^\0]+)", pathlib.Path(f"/proc/{children[0]}/environ").read_bytes())[1].decode()

    demo.send_signal(signal.SIGINT)
    assert demo.wait(60) == 0
    assert not [path for path in (home, *(f"/proc/{pid}" for pid in children)) if pathlib.Path(path).exists()]
    saved = saved_files(sandbox)
    assert sorted(path.name for path in saved) == ["headphones.wav", "screenshot.png"]
    (recording,) = (path for path in saved if path.suffix == ".wav")
    with wave.open(str(recording)) as recording:
        assert numpy.frombuffer(recording.readframes(2 * 44100), "<i2").std() > 500

    later = start_demo(sandbox)
    later.wait_for_log("No sound server")
    later.send_signal(signal.SIGINT)
    assert later.wait(60) == 0
    assert saved_files(sandbox) == saved
    assert later.log.endswith("\nThis run saved nothing.\n")
    (folder,) = {path.parent for path in saved}
    assert demo.log.endswith(f"\nThis run's files are in {folder}.\n")
    assert list((sandbox.root / "saved").iterdir()) == [folder]


def test_it_uses_the_display_and_the_sound_server_that_are_there(sandbox, display, sound_server):
    WindowManager(sandbox)
    Panel(sandbox)
    demo = start_demo(sandbox)
    demo.wait_for_log("Using your sound server.\nUsing your display.", timeout=150)
    wait_for(lambda: '"Larkmoor"' in sandbox.run("xwininfo", "-root", "-tree").stdout, "the icon")
    wait_for(lambda: "Larkmoor" in sound_server.pactl("list", "clients"), "the application at the sound server")
    demo.stdin.write(b"play\nquit\n")
    assert demo.wait(60) == 0
    assert "Larkmoor is not under Devices" in demo.log


def test_runs_begun_at_once_have_folders_of_their_own_that_sort_by_time(sandbox):
    make = "import pathlib, sys; from demo.runs import new_run_folder\n" \
           "for _ in range(200): print(new_run_folder(pathlib.Path(sys.argv[1])).name)"
    runs = [sandbox.start(sys.executable, "-c", make, sandbox.root / "demo", name="run", stdout=subprocess.PIPE,
                          text=True, env={"PYTHONPATH": str(ROOT / "tests")}) for _ in range(3)]
    made = [run.communicate(timeout=30)[0].split() for run in runs]
    assert all(names == sorted(names) for names in made)
    assert sorted(sum(made, [])) == sorted(path.name for path in (sandbox.root / "demo").iterdir())
    assert len(set(sum(made, []))) == 600
