"""python3 -m demo [FOLDER]: each run keeps its screenshot and recordings in a new folder of its own in FOLDER."""

import os
import pathlib
import select
import signal
import sys
import wave

from harness import BUILD, Sandbox, wait_for
from harness.household import Household
from peers.spotify.audio_files import RATE

from .album import add_album
from .own_desktop import OwnDesktop
from .phone import COMMANDS, Phone
from .runs import new_run_folder

ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

WHAT_TO_TRY = """\
Larkmoor's icon is in the system tray, or in a small bar at the top right of the screen.
  1. Click it, then Connect Spotify. The stand-in service signs you in without a browser.
  2. Choose an output and click Done.
  3. Type "play" here, then try the popover's controls and its settings.
  4. Switch to "Kitchen" or to "Television" (its code is 4821). These stand-in AirPlay receivers
     have no loudspeaker: what they play is saved when the demo ends."""


class Demo:
    def __init__(self, sandbox, folder):
        self._folder = folder
        self.household = household = Household(sandbox)
        self.phone = Phone(household.spotify, add_album(sandbox, household.spotify))
        self._receivers = {"kitchen": household.add_receiver("Kitchen"),
                           "television": household.add_receiver("Television", code="4821")}
        self._recordings = {sink: household.sound.record(sink) for sink in ("speakers", "headphones")
                            if household.sound}
        sandbox.callback(self._save_sound)
        self.app = household.launch()

    def take_first_steps(self):
        """Does on the virtual screen what a person would do on their own."""
        app = self.app
        app.open_popover()
        app.click("Connect Spotify")
        app.find("Spotify connected")
        app.pick_output("Big Headphones" if self.household.sound else self._default_output())
        app.click("Done")
        if self.household.sound:
            app.drag("Larkmoor volume", 0.5, 0.8)
        self.household.spotify.connect.listed()
        self.phone.obey("play")
        app.find("Pause")
        state = self.household.spotify.connect.state
        wait_for(lambda: state().position_now() > 5000, "five seconds of music")
        self.household.display.screenshot(self._folder / "screenshot.png")
        print(f"Saved {self._folder / 'screenshot.png'}")

    def _default_output(self):
        pactl = self.household.sandbox.run
        name = pactl("pactl", "get-default-sink").stdout.strip()
        return pactl("pactl", "list", "sinks").stdout.partition(f"Name: {name}\n")[2].split("\n")[0].split(": ", 1)[1]

    def be_the_phone(self):
        """Until "quit", the application's end, or the end of the input where nobody can see the screen."""
        print(f"\nThis terminal is your Spotify phone:\n{COMMANDS}")
        # Unbuffered, so that `select` knows of every line that has not been read.
        inputs = [open(sys.stdin.fileno(), "rb", buffering=0, closefd=False)]
        while self.app.process.poll() is None and (inputs or not self.household.display):
            for ready in select.select(inputs, [], [], 0.5)[0]:
                line = ready.readline().decode(errors="replace")
                if line.strip() == "quit":
                    return
                if line:
                    print(self._answer(line))
                else:
                    inputs.clear()

    def _answer(self, line):
        try:
            return self.phone.obey(line)
        except TimeoutError:
            return "Larkmoor did not answer."

    def _save_sound(self):
        played = {name: recording.pcm for name, recording in self._recordings.items()}
        for name, receiver in self._receivers.items():
            played[name] = b"".join(session.playout.heard() for session in receiver.sessions if session.playout)
        for name, pcm in played.items():
            path = self._folder / f"{name}.wav"
            if sound := pcm[(len(pcm) - len(pcm.lstrip(b"\0"))) // 4 * 4:]:
                with wave.open(str(path), "wb") as file:
                    file.setparams((2, 2, RATE, 0, "NONE", ""))
                    file.writeframes(sound)
                print(f"Saved {path}")


def ignore_signals():
    for number in ENDING_SIGNALS:
        signal.signal(number, signal.SIG_IGN)


def end(*_):
    ignore_signals()
    sys.exit(0)


def main(base):
    sys.stdout.reconfigure(line_buffering=True)
    for number in ENDING_SIGNALS:
        signal.signal(number, end)
    print("Composing music and starting the stand-ins, in a temporary home with a network of its own…")
    own = OwnDesktop()
    sandbox = Sandbox(keep=own.files)
    folder = new_run_folder(base)
    try:
        own.share_with(sandbox)
        demo = Demo(sandbox, folder)
        print("No sound server: recording virtual outputs." if demo.household.sound else "Using your sound server.")
        if demo.household.display:
            print("No display: signing in, choosing an output and playing on a virtual one.")
            demo.take_first_steps()
        else:
            print(f"Using your display.\n\n{WHAT_TO_TRY}")
        demo.be_the_phone()
    finally:
        ignore_signals()
        try:
            sandbox.close()
        finally:
            sandbox.remove()
            say_what_was_kept(folder)


def say_what_was_kept(folder):
    if any(folder.iterdir()):
        print(f"\nThis run's files are in {folder}.")
    else:
        folder.rmdir()
        print("\nThis run saved nothing.")


if __name__ == "__main__":
    main(pathlib.Path(os.path.abspath(sys.argv[1])) if sys.argv[1:] else BUILD.parent / "demo")
