"""What a laptop's network does to the path between this computer's programs and the stand-in service."""

import contextlib
import fcntl
import heapq
import itertools
import os
import random
import selectors
import struct
import subprocess
import threading
import time

_DEVICE = "link0"
_TUNSETIFF, _IFF_TUN, _IFF_NO_PI = 0x400454CA, 0x0001, 0x1000


class ServiceLink:
    """Every IPv4 packet on the sandbox's loopback, which is where the engine meets the stand-in service.

    nftables hands each packet that loopback carries to a TUN device, and a thread here gives it back after what the
    link does to it, as a router's queue would: a rate that packets wait their turn for, a delay with jitter, loss,
    or nothing at all while the link is cut. Nothing is refused: each side learns of a cut only from its own
    time-outs, as with Wi-Fi that is gone. The servers' answers go down, the rest up, and the two directions
    queue apart, as on a real link. Loopback carries packets of Ethernet's size, one at a time,
    so that the link sees what a real one would.
    """

    QUEUE_BYTES = 256 * 1024  # A home router's buffer; what does not fit is lost.

    def __init__(self, sandbox):
        self._sandbox = sandbox
        self._lock = threading.Lock()
        self._cut = False
        self._loss = 0.0
        self._rate = None  # bytes per second, each way
        self._delay = self._jitter = 0.0
        self._listening = set()
        self._queues = {"up": _Queue(), "down": _Queue()}
        self._due = []  # (when, order, packet)
        self._order = itertools.count()
        self._arrived = threading.Condition(self._lock)
        self._stopped = False

        self._tun = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
        fcntl.ioctl(self._tun, _TUNSETIFF, struct.pack("16sH", _DEVICE.encode(), _IFF_TUN | _IFF_NO_PI))
        sandbox.run("ip", "link", "set", "lo", "mtu", "1500", "gso_max_segs", "1")
        sandbox.run("ip", "link", "set", _DEVICE, "up")
        # What comes back through the device still goes to 127.0.0.1, which the kernel takes only when told to.
        sandbox.run("sysctl", "-qw", f"net.ipv4.conf.{_DEVICE}.route_localnet=1", f"net.ipv4.conf.{_DEVICE}.rp_filter=0",
                    "net.ipv4.conf.all.rp_filter=0", f"net.ipv4.conf.{_DEVICE}.accept_local=1")
        sandbox.run("nft", "-f", "-", input=f"""
            table netdev service_link {{
                chain loopback {{
                    type filter hook ingress device lo priority 0; policy accept;
                    meta protocol ip meta l4proto {{ tcp, udp }} fwd to {_DEVICE}
                }}
            }}""")
        self._wake_read, self._wake_write = os.pipe()
        self._threads = [threading.Thread(target=self._take, daemon=True),
                         threading.Thread(target=self._give_back, daemon=True)]
        for thread in self._threads:
            thread.start()
        sandbox.callback(self._stop)

    def cut(self):
        """Every packet from now on is lost, both ways, and so is whatever still waits in the queues."""
        with self._lock:
            self._cut = True
            self._due.clear()
            for queue in self._queues.values():
                queue.clear()

    def restore(self):
        """Everything passes again at once, as before any change."""
        with self._lock:
            self._cut, self._loss, self._rate, self._delay, self._jitter = False, 0.0, None, 0.0, 0.0

    def lose(self, percent):
        """Each packet is lost with this chance, whichever way it goes."""
        with self._lock:
            self._loss = percent / 100

    def limit(self, kbit_per_second):
        """Each direction carries at most this much; packets wait their turn in a router's queue.

        TCP here then fills the queue within seconds, as it does over a long download on a real link: it keeps its
        window between requests, and grows it until the queue overflows.
        """
        self._sandbox.run("sysctl", "-qw", "net.ipv4.tcp_congestion_control=reno",
                          "net.ipv4.tcp_slow_start_after_idle=0")
        with self._lock:
            self._rate = kbit_per_second * 1000 / 8

    def delay(self, milliseconds, jitter=0):
        """Each packet arrives this much later, give or take up to `jitter`, each way, and never overtakes another."""
        with self._lock:
            self._delay, self._jitter = milliseconds / 1000, jitter / 1000

    def _take(self):
        with selectors.DefaultSelector() as selector:
            selector.register(self._tun, selectors.EVENT_READ)
            selector.register(self._wake_read, selectors.EVENT_READ)
            while not self._stopped:
                selector.select()
                with contextlib.suppress(BlockingIOError):
                    while packet := os.read(self._tun, 65536):
                        self._admit(packet)

    def _admit(self, packet):
        if packet[0] >> 4 != 4:
            packet = packet[14:]  # Loopback's blank Ethernet header.
            if not packet or packet[0] >> 4 != 4:
                return
        now = time.monotonic()
        with self._lock:
            if self._cut or random.random() < self._loss:
                return
            queue = self._queues[self._direction(packet)]
            when = queue.admit(len(packet), now, self._rate, self.QUEUE_BYTES)
            if when is None:
                return
            when += self._delay + random.uniform(-self._jitter, self._jitter)
            when = queue.keep_order(when)
            heapq.heappush(self._due, (when, next(self._order), packet))
            self._arrived.notify()

    def _direction(self, packet):
        """Whatever comes from a listening port is an answer, going down."""
        header = (packet[0] & 0x0F) * 4
        source, destination = struct.unpack_from(">HH", packet, header)
        for looked in (False, True):
            if source in self._listening:
                return "down"
            if destination in self._listening or looked:
                return "up"
            self._listening = _listening_ports()
        return "up"

    def _give_back(self):
        with self._lock:
            while not self._stopped:
                if not self._due:
                    self._arrived.wait()
                    continue
                wait = self._due[0][0] - time.monotonic()
                if wait > 0:
                    self._arrived.wait(wait)
                    continue
                packet = heapq.heappop(self._due)[2]
                with contextlib.suppress(OSError):
                    os.write(self._tun, packet)

    def _stop(self):
        with self._lock:
            self._stopped = True
            self._arrived.notify()
        os.write(self._wake_write, b"x")
        for thread in self._threads:
            thread.join()
        for handle in (self._tun, self._wake_read, self._wake_write):
            os.close(handle)


def _listening_ports():
    """The TCP and UDP ports that this thread's network has servers on."""
    ports = set()
    for table in ("tcp", "udp"):
        with open(f"/proc/thread-self/net/{table}") as lines:
            for line in itertools.islice(lines, 1, None):
                local, _, state = line.split()[1:4]
                if state in ("0A", "07"):  # TCP's LISTEN; UDP's unconnected sockets.
                    ports.add(int(local.rpartition(":")[2], 16))
    return ports


class _Queue:
    """One direction of the link: when each packet has gone through at the rate, and the bytes still waiting."""

    def __init__(self):
        self.clear()

    def clear(self):
        self._free_at = 0.0
        self._last_due = 0.0

    def admit(self, size, now, rate, capacity):
        """When the packet is through, or None when the queue is full."""
        if rate is None:
            return now
        start = max(now, self._free_at)
        if (start - now) * rate + size > capacity:
            return None
        self._free_at = start + size / rate
        return self._free_at

    def keep_order(self, when):
        self._last_due = max(when, self._last_due)
        return self._last_due
