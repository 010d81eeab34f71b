"""The message buses and the display of a desktop session."""

from .waiting import wait_for

_BUS_CONFIG = """<busconfig>
  <listen>{address}</listen>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>"""


class Bus:
    """A D-Bus daemon of the kind "session" or "system" that activates nothing by itself."""

    def __init__(self, sandbox, kind):
        self._sandbox = sandbox
        self.address = f"unix:path={sandbox.runtime}/{kind}-bus"
        config = sandbox.root / f"{kind}-bus.conf"
        config.write_text(_BUS_CONFIG.format(address=self.address))
        self.process = sandbox.start("dbus-daemon", "--nofork", "--print-address", f"--config-file={config}",
                                     name=f"{kind}-bus")
        self.process.wait_for_log("guid=")
        sandbox.env[f"DBUS_{kind.upper()}_BUS_ADDRESS"] = self.address

    def has_name(self, name):
        reply = self._sandbox.run("dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/", "org.freedesktop.DBus.NameHasOwner", f"string:{name}")
        return "boolean true" in reply.stdout

    def wait_for_name(self, name):
        wait_for(lambda: self.has_name(name), f"{name} on the bus")


class Display:
    """A virtual X11 screen."""

    def __init__(self, sandbox, size="1280x800"):
        self._sandbox = sandbox
        self.process = sandbox.start("Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", f"{size}x24")
        self.name = ":" + self.process.wait_for_log(r"(?m)^(\d+)\n")[1]
        sandbox.env["DISPLAY"] = self.name

    def screenshot(self, path):
        self._sandbox.run("import", "-window", "root", path)
