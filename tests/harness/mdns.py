"""Multicast DNS: an Avahi daemon for the sandbox or for another host, and the services it announces."""

import contextlib
import functools
import os
import signal

import dbus

from .desktop import Bus
from .waiting import wait_for

_AVAHI = "org.freedesktop.Avahi"
_ANY = -1
_ESTABLISHED = 2
_NO_REVERSE = 16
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

    def pause(self):
        """Stops it as a hung daemon stops: it keeps its name on the bus and answers no call."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def publish(self, name, port=7000, txt=None, addresses=()):
        """With `addresses`, the service is on a host of its own name that has those, and no others."""
        return Service(self._sandbox, self._bus, name, port, txt or {}, addresses)


class Service:
    """An AirPlay service, announced until it is stopped."""

    def __init__(self, sandbox, bus, name, port, txt, addresses):
        connection = dbus.bus.BusConnection(bus.address)
        connection.set_exit_on_disconnect(False)
        sandbox.callback(connection.close)
        path = connection.call_blocking(_AVAHI, "/", f"{_AVAHI}.Server", "EntryGroupNew", "", [])
        self._call = functools.partial(connection.call_blocking, _AVAHI, path, f"{_AVAHI}.EntryGroup")
        self._identity = [_ANY, _ANY, 0, name, "_airplay._tcp", ""]
        host = f"{name.lower().replace(' ', '-')}.local" if addresses else ""
        self._call("AddService", "iiussssqaay", [*self._identity, host, port, self._records(txt)])
        for address in addresses:
            self._call("AddAddress", "iiuss", [_ANY, _ANY, _NO_REVERSE, host, address])
        self._call("Commit", "", [])
        wait_for(lambda: self._call("GetState", "", []) == _ESTABLISHED, f"{name} to be announced")

    def update(self, txt):
        self._call("UpdateServiceTxt", "iiusssaay", [*self._identity, self._records(txt)])

    def stop(self):
        self._call("Free", "", [])

    @staticmethod
    def _records(txt):
        return [f"{key}={value}".encode() for key, value in txt.items()]
