"""What a laptop's network does to the path between this computer's programs and the stand-in service."""

import subprocess

_TABLE = "service_link"


class ServiceLink:
    """Every TCP and UDP packet on the sandbox's loopback, which is where the engine meets the stand-in service.

    The engine opens every connection, so its sends are the uplink (conntrack's "original" direction) and the
    service's answers the downlink ("reply"). Nothing is refused: a cut link loses packets, as Wi-Fi that is gone
    does, and each side learns of it only from its own time-outs. The loopback then carries packets of Ethernet's
    size, one at a time, so that the rules see what a real link would.
    """

    def __init__(self, sandbox):
        sandbox.run("ip", "link", "set", "lo", "mtu", "1500", "gso_max_segs", "1")
        # The table goes with the sandbox's network.
        self._nft(f"add table inet {_TABLE}",
                  f"add chain inet {_TABLE} out {{ type filter hook output priority 0; policy accept; }}")

    def cut(self):
        """Every packet from now on is lost, both ways."""
        self._replace("meta l4proto { tcp, udp } drop")

    def restore(self):
        """Everything passes again."""
        self._replace()

    def lose(self, percent):
        """Each packet is lost with this chance, whichever way it goes."""
        self._replace(f"meta l4proto {{ tcp, udp }} numgen random mod 100 < {int(percent)} drop")

    def limit(self, kbit_per_second):
        """Each direction carries at most this much; what does not fit is lost, as on a slow and full link."""
        rate = max(1, int(kbit_per_second) // 8)
        # A burst of a few dozen packets lets TCP reach the rate instead of a fraction of it.
        self._replace(*(f"meta l4proto {{ tcp, udp }} ct direction {direction} "
                        f"limit rate over {rate} kbytes/second burst {max(16, rate * 3 // 2)} kbytes drop"
                        for direction in ("original", "reply")))

    def _replace(self, *rules):
        self._nft(f"flush chain inet {_TABLE} out", *(f'add rule inet {_TABLE} out oifname "lo" {rule}' for rule in rules))

    def _nft(self, *commands):
        result = subprocess.run(["nft", "-f", "-"], input="\n".join(commands) + "\n", text=True, capture_output=True)
        if result.returncode != 0:
            raise RuntimeError(f"nft refused {commands}: {result.stderr}")
