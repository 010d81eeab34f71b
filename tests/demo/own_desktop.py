"""The person's own display and sound server, as far as a sandbox can reach them."""

import os
import pathlib
import re


class OwnDesktop:
    """`files` are what the sandbox has to keep in sight. The session bus, and so the keyring, is never shared."""

    def __init__(self):
        home, runtime = pathlib.Path.home(), os.environ.get("XDG_RUNTIME_DIR", f"/run/user/{os.getuid()}")
        self._display = {"DISPLAY": os.environ.get("DISPLAY", ""),
                         "XAUTHORITY": os.environ.get("XAUTHORITY", str(home / ".Xauthority"))}
        self._sound = {"PULSE_SERVER": os.environ.get("PULSE_SERVER", f"unix:{runtime}/pulse/native"),
                       "PULSE_COOKIE": os.environ.get("PULSE_COOKIE", str(home / ".config/pulse/cookie"))}
        self.files = [self._display["XAUTHORITY"], self._sound["PULSE_SERVER"].rpartition("unix:")[2]]
        if number := re.match(r":(\d+)", self._display["DISPLAY"]):
            self.files.append(f"/tmp/.X11-unix/X{number[1]}")

    def share_with(self, sandbox):
        """Puts whichever of the two answers into the sandbox's environment."""
        for env, probe in ((self._display, ("xwininfo", "-root")), (self._sound, ("pactl", "info"))):
            if sandbox.run(*probe, env=env, check=False).returncode == 0:
                sandbox.env.update(env)
