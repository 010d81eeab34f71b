"""Everything around the application: a desktop, its daemons, the Spotify stand-in and receivers on the network."""

import base64
import json

from peers.airplay import Speakers
from peers.spotify import SpotifyService

from .accessibility import Accessibility
from .application import Application
from .desktop import Bus, Compositor, Display, GnomeShell, Panel, StatusNotifierHost, WindowManager
from .keyring import Keyring
from .mdns import Avahi
from .sound import start_sound_server

IDENTIFIER = "dev.larkmoor.bridge"


def without_leak_checks(env):
    """What turns LeakSanitizer off in a sanitized build, for a program that runs under a debugger, where it cannot
    work, or on a display whose extra input devices Qt's X11 plugin leaves behind when the application quits."""
    return {"ASAN_OPTIONS": ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))}


class Household:
    """A computer on which Larkmoor has never run. It ends with the sandbox.

    Its outputs are "Speakers" (sink "speakers", the system's default) and "Big Headphones" (sink "headphones").
    A display or a sound server that the sandbox already has is used as it is; `display` or `sound` is then None.
    An "x11" session has an XEmbed tray as its `panel`; a "wayland" one, whose `display` is a compositor, has a
    status notifier host; in a "gnome" one GNOME Shell is both. Without a sound server, `sound_server` is the kind
    that it runs.
    """

    def __init__(self, sandbox, screen="1280x800", session="x11", sound_server="pulseaudio"):
        self.sandbox = sandbox
        self.session_bus, self.system_bus = Bus(sandbox, "session"), Bus(sandbox, "system")
        self.display = self.window_manager = self.accessibility = self.sound = None
        if session == "wayland":
            self.display = Compositor(sandbox, screen)
            self.accessibility = Accessibility(sandbox, self.session_bus)
        elif session == "gnome":
            self.display = GnomeShell(sandbox, self.session_bus, screen)
            sandbox.env.update(without_leak_checks(sandbox.env))
            self.accessibility = Accessibility(sandbox, self.session_bus)
        elif "DISPLAY" not in sandbox.env:
            self.display = Display(sandbox, screen)
            self.window_manager = WindowManager(sandbox)
            self.accessibility = Accessibility(sandbox, self.session_bus)
        self.panel = {"wayland": lambda: StatusNotifierHost(sandbox, self.session_bus),
                      "gnome": lambda: self.display}.get(session, lambda: Panel(sandbox))()
        self.keyring = Keyring(sandbox, self.session_bus)
        self.avahi = Avahi(sandbox, self.system_bus)
        if "PULSE_SERVER" not in sandbox.env:
            self.sound = start_sound_server(sandbox, {"speakers": "Speakers", "headphones": "Big Headphones"},
                                            sound_server)
        self.spotify = sandbox.enter_context(SpotifyService(sandbox.folder("spotify")))
        sandbox.env.update(self.spotify.env)
        sandbox.set_browser(self.spotify.accounts.browser)
        self.speakers = Speakers(sandbox)
        self.app = None

        self.credentials = sandbox.home / ".local/share" / IDENTIFIER / "credentials"
        self.settings_file = sandbox.home / ".config" / IDENTIFIER / "settings.json"
        self.autostart_entry = sandbox.home / ".config/autostart" / f"{IDENTIFIER}.desktop"

    @property
    def violations(self):
        return self.spotify.violations + self.speakers.violations + getattr(self.panel, "violations", [])

    @property
    def remembered_output(self):
        """The name of the output stored for the next launch, or None."""
        stored = self.setting("preferredRoute")
        return stored and json.loads(base64.b64decode(stored["base64"]))["lastKnownName"]

    def setting(self, name):
        """A value as the application has stored it, or None."""
        stored = json.loads(self.settings_file.read_text()) if self.settings_file.exists() else {}
        return stored.get(f"settings.{name}")

    def add_receiver(self, name, **options):
        """An announced `Receiver` (see `Speakers.add`) that also has the attributes `service`, its announcement, and
        `mdns`, the daemon of its host."""
        receiver = self.speakers.add(**options)
        self._announce(receiver, name)
        return receiver

    def add_home_theater(self, leader, *members):
        """The announced leader, then its announced members, as `Speakers.add_home_theater` makes them."""
        receivers = self.speakers.add_home_theater(len(members))
        for receiver, name in zip(receivers, (leader, *members)):
            self._announce(receiver, name, {"igl": "1" if name == leader else "0", "gid": receiver.home_theater})
        return receivers

    def _announce(self, receiver, name, txt=None):
        receiver.name, receiver.txt = name, txt
        receiver.mdns = Avahi(self.sandbox, host=receiver.host)
        receiver.service = receiver.mdns.publish(name, receiver.port, txt)

    def skip_first_run(self, signed_in=True):
        """Leaves the files that a finished onboarding would have, without an output."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"settings.hasCompletedOnboarding": True}))
        if signed_in:
            self.credentials.mkdir(mode=0o700, parents=True, exist_ok=True)
            self.spotify.accounts.store_credentials(self.credentials)

    def launch(self, **options):
        """Starts the application; `options` are those of `Application`."""
        self.app = Application(self.sandbox, self.accessibility, **options)
        return self.app

    def launch_signed_in(self, **options):
        """Starts it past its first run, and waits until Spotify lists it."""
        self.skip_first_run()
        self.launch(**options)
        self.spotify.connect.listed()
        return self.app
