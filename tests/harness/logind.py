"""A stand-in for logind on the sandbox's system bus."""

import dbus

_SERVICE = "org.freedesktop.login1"
_PATH = "/org/freedesktop/login1"
_MANAGER = "org.freedesktop.login1.Manager"


class Logind:
    def __init__(self, sandbox, system_bus):
        self.process = sandbox.start("/usr/bin/python3", "-m", "dbusmock", "--template", "logind", name="logind")
        system_bus.wait_for_name(_SERVICE)
        self._bus = dbus.bus.BusConnection(system_bus.address)
        self._bus.set_exit_on_disconnect(False)
        sandbox.callback(self._bus.close)

    @property
    def inhibitors(self):
        """(what, mode) of every lock that is held."""
        locks = self._bus.call_blocking(_SERVICE, _PATH, _MANAGER, "ListInhibitors", "", [])
        return [(str(what), str(mode)) for what, _who, _why, mode, *_ in locks]

    def prepare_for_sleep(self, going_to_sleep):
        self._bus.call_blocking(_SERVICE, _PATH, "org.freedesktop.DBus.Mock", "EmitSignal", "sssav",
                                [_MANAGER, "PrepareForSleep", "b", [going_to_sleep]])
