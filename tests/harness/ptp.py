"""The clock of an AirPlay receiver, and clocks that another host forges."""

import socket
import struct
import threading
import time


class PtpMaster:
    """ptp4l on a host, sending the wall clock's time under a 64-bit `identity`."""

    def __init__(self, sandbox, host, identity):
        self.identity = identity
        digits = f"{identity:016x}"
        with host.entered():
            self.process = sandbox.start(
                "ptp4l", "-i", host.interface, "-S", "-4", "-m", "-q", "--masterOnly", "1", "--free_running", "1",
                "--logSyncInterval", "-3", "--logAnnounceInterval", "-2", "--tx_timestamp_timeout", "1000",
                "--clockIdentity", f"{digits[:6]}.{digits[6:10]}.{digits[10:]}",
                "--uds_address", sandbox.runtime / f"ptp4l-{host.name}", name=f"ptp4l-{host.name}")
        self.process.wait_for_log("assuming the grand master role")


def sync(identity, sequence, seconds=None):
    """A PTP version 2 Sync from `identity`: one-step, stamped `seconds` on the wall clock's scale, or without a
    time a two-step one, whose Follow_Up never comes."""
    whole, nanoseconds = divmod(round((seconds or 0) * 10**9), 10**9)
    two_step = 0x02 if seconds is None else 0
    # Type, version, length, domain, flags, correction, identity and port, sequence, control, interval, time.
    return struct.pack(">BBHBxBx8x4xQHHBbHII", 0, 2, 44, 0, two_step, identity, 1, sequence % 2**16, 0, -3,
                       whole >> 32, whole & 0xFFFFFFFF, nanoseconds)


class ForgedClocks:
    """A host that sends `forge(sequence)`, a list of datagrams, to the machine's PTP event port every 5 ms until
    the sandbox ends."""

    def __init__(self, sandbox, host, forge):
        with host.entered():
            self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._target = host.gateway, 319
        self._forge = forge
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._send, daemon=True)
        self._thread.start()
        sandbox.callback(self._stop)

    def _send(self):
        sequence = 0
        while not self._stopped.wait(0.005):
            for datagram in self._forge(sequence):
                self._socket.sendto(datagram, self._target)
            sequence += 1

    def _stop(self):
        self._stopped.set()
        self._thread.join()
        self._socket.close()
