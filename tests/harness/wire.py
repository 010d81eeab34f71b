"""A link that the test can cut, delay and make lossy, between the sandbox and one host.

The host's cable runs through a namespace of its own whose two ends carry no address. A process there passes every
Ethernet frame from one end to the other, holding it for its delay or dropping it, the same way in both directions.
"""

import heapq
import json
import os
import random
import select
import socket
import subprocess
import sys
import time

_ETH_P_ALL = 0x0003
_PACKET_OUTGOING = 4
# What the kernel may leave for a device to do would never be done to a frame that a packet socket sends on.
_OFFLOADS = "tx", "off", "sg", "off", "tso", "off", "gso", "off", "gro", "off"


class Wire:
    """Carries the frames of the cable named `near` in the sandbox, whose other end is `far` in `host`.

    `outages` lists (start, end) on the monotonic clock for each cut, end None while it lasts; `longest_round_trip`
    is the most, in seconds, that its settings so far have let a round trip take.
    """

    def __init__(self, sandbox, name, near, far, host):
        self.outages = []
        self.longest_round_trip = 0.0
        sandbox.run("ip", "netns", "add", name)
        sandbox.run("ip", "link", "add", near, "type", "veth", "peer", "name", "near", "netns", name)
        sandbox.run("ip", "-netns", name, "link", "add", "far", "type", "veth", "peer", "name", far, "netns", host)
        for namespace, device in (None, near), (name, "near"), (name, "far"), (host, far):
            inside = ("ip", "netns", "exec", namespace) if namespace else ()
            sandbox.run(*inside, "ethtool", "-K", device, *_OFFLOADS)
        sandbox.run("ip", "-netns", name, "-batch", "-", input="link set near up\nlink set far up\n")
        # A network is not slowed down by the load of the machines on it.
        self._process = sandbox.start("nice", "-n", "-10", "ip", "netns", "exec", name, sys.executable, __file__,
                                      "near", "far", name=f"wire-{name}", stdin=subprocess.PIPE)

    def set(self, delay=0.0, jitter=0.0, loss=0.0):
        """Each frame waits `delay` ± `jitter` seconds, drawn evenly, and `loss` of them are dropped.

        As in a radio link's queue, a frame never overtakes one that went the same way before it: a link that put
        nearly every frame out of order would hold TCP's window down to a fraction of what the link carries.
        """
        self._send(delay=delay, jitter=jitter, loss=loss)
        self.longest_round_trip = max(self.longest_round_trip, 2 * (delay + jitter))

    def cut_off(self):
        """Drops every frame, both ways, until `reconnect`."""
        self._send(cut=True)
        self.outages.append((time.monotonic(), None))

    def reconnect(self):
        self._send(cut=False)
        self.outages[-1] = self.outages[-1][0], time.monotonic()

    def clear_since(self, moment):
        """Whether the link has carried frames all the time since that moment."""
        return all(end is not None and end < moment for _, end in self.outages)

    def _send(self, **settings):
        self._process.stdin.write(json.dumps(settings).encode() + b"\n")
        self._process.stdin.flush()


def _open(device):
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(_ETH_P_ALL))
    sock.bind((device, 0))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    return sock


def forward(near, far):
    """Runs until its standard input ends."""
    ends = [_open(near), _open(far)]
    other = {ends[0]: ends[1], ends[1]: ends[0]}
    settings = {"delay": 0.0, "jitter": 0.0, "loss": 0.0, "cut": False}
    held = []  # (due, order, socket, frame)
    order = 0
    last_due = {end: 0.0 for end in ends}
    commands, pending = sys.stdin.fileno(), b""
    while True:
        now = time.monotonic()
        while held and held[0][0] <= now:
            _, _, out, frame = heapq.heappop(held)
            out.send(frame)
        timeout = max(0.0, held[0][0] - now) if held else None
        ready, _, _ = select.select([*ends, commands], [], [], timeout)
        for source in ready:
            if source == commands:
                read = os.read(commands, 4096)
                if not read:
                    return
                *lines, pending = (pending + read).split(b"\n")
                for line in lines:
                    settings.update(json.loads(line))
                continue
            frame, address = source.recvfrom(65536)
            if address[2] == _PACKET_OUTGOING or settings["cut"] or random.random() < settings["loss"]:
                continue
            wait = max(0.0, settings["delay"] + random.uniform(-settings["jitter"], settings["jitter"]))
            out = other[source]
            last_due[out] = max(last_due[out], time.monotonic() + wait)
            order += 1
            heapq.heappush(held, (last_due[out], order, out, frame))


if __name__ == "__main__":
    forward(*sys.argv[1:])
