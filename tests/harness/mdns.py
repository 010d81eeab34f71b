"""Multicast DNS: an Avahi daemon for the sandbox or for another host, and the services it announces."""

import contextlib

from .desktop import Bus

_CONFIG = """[server]
host-name={name}
use-ipv6=yes
[publish]
publish-hinfo=no
publish-workstation=no
"""


class Avahi:
    """The daemon of the sandbox, on its `system_bus`, or that of `host`, on a bus of its own."""

    def __init__(self, sandbox, system_bus=None, host=None):
        self._sandbox = sandbox
        self._host = host
        self._name = host.name if host else "sandbox"
        self._bus = system_bus or Bus(sandbox, f"{self._name}_system")
        self._env = {"DBUS_SYSTEM_BUS_ADDRESS": self._bus.address}
        self._config = sandbox.root / f"avahi-{self._name}.conf"
        self._config.write_text(_CONFIG.format(name=self._name))
        self.start()

    def start(self):
        # Each daemon wants /run/avahi-daemon for itself, owned by the user "avahi". Naming ourselves
        # that lets it start where we are root only inside a user namespace.
        accounts = self._sandbox.folder(f"avahi-{self._name}")
        (accounts / "passwd").write_text("avahi:x:0:0::/:/bin/false\n")
        (accounts / "group").write_text("avahi:x:0:\n")
        script = (f"mount -t tmpfs tmpfs /run && mount --bind {accounts}/passwd /etc/passwd && "
                  f"mount --bind {accounts}/group /etc/group && "
                  f"exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --file={self._config}")
        with self._host.entered() if self._host else contextlib.nullcontext():
            self.process = self._sandbox.start("unshare", "--mount", "sh", "-c", script, name=f"avahi-{self._name}",
                                               env=self._env)
        self.process.wait_for_log("Server startup complete")

    def stop(self):
        self.process.stop()

    def publish(self, name, port=7000, txt=None, service_type="_airplay._tcp"):
        """Announces a service of this machine until the returned process is stopped."""
        records = [f"{key}={value}" for key, value in (txt or {}).items()]
        return self._sandbox.start("avahi-publish", "--service", name, service_type, port, *records, env=self._env)
