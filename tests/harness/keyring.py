"""A Secret Service."""

import os
import signal
import subprocess

from .waiting import wait_for


class Keyring:
    """gnome-keyring on a session bus, with an unlocked login keyring in the sandbox's home.

    `wrapper` is a command that runs the daemon, for instance as another user.
    """

    def __init__(self, sandbox, bus, wrapper=()):
        self._sandbox, self._bus, self._wrapper = sandbox, bus, wrapper
        self._start()

    def _start(self):
        self.process = self._sandbox.start(*self._wrapper, "gnome-keyring-daemon", "--foreground", "--unlock",
                                           "--components=secrets", name="gnome-keyring", stdin=subprocess.PIPE)
        self.process.stdin.write(b"password")
        self.process.stdin.close()
        self._bus.wait_for_name("org.freedesktop.secrets")

    def stop(self):
        self.process.stop()
        wait_for(lambda: not self._bus.has_name("org.freedesktop.secrets"), "the keyring to leave the bus")

    def hang(self):
        """It keeps its name on the bus and answers nothing until it is stopped."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def restart(self):
        """Afterwards it holds only what it had written to disk."""
        self.stop()
        self._start()

    def _tool(self, *args, attributes, **options):
        pairs = [word for pair in attributes.items() for word in pair]
        return self._sandbox.run(*self._wrapper, "secret-tool", *args, *pairs, **options)

    def lookup(self, **attributes):
        """The secret of the matching item, or None."""
        return self._tool("lookup", attributes=attributes, check=False).stdout or None

    def _search(self, attributes):
        return self._tool("search", "--all", attributes=attributes).stdout.splitlines()

    def labels(self, **attributes):
        return sorted(line.removeprefix("label = ") for line in self._search(attributes) if line.startswith("label = "))

    def items(self, **attributes):
        """The paths of the matching items. An item that is deleted and added again comes back under a new one."""
        return sorted(line for line in self._search(attributes) if line.startswith("["))

    def lock(self):
        """With no prompter on the bus, only a restart unlocks it."""
        self._sandbox.run(*self._wrapper, "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/collection/login")
