import uuid

from harness.ptp import PtpMaster

from .receiver import Receiver


class Speakers:
    """Receivers as they stand in a home: each on a host of its own. They end with the sandbox."""

    def __init__(self, sandbox):
        self._sandbox = sandbox
        self._receivers = []
        self.polled = False  # Given to each receiver added.

    @property
    def violations(self):
        return [violation for receiver in self._receivers for violation in receiver.violations]

    def add(self, clock=True, wire=False, **options):
        """A `Receiver` that also has the attributes `host` and `clock`, its PTP master. With `wire` its link is
        one that the test can impair."""
        host = self._sandbox.add_host(wire)
        # The top bit is set, so that the signed and the unsigned form differ.
        identity = 0x80A1B2FFFEC3D400 + len(self._receivers)
        receiver = self._sandbox.enter_context(Receiver(host.address, identity, inside=host.entered, **options))
        receiver.host, receiver.wire = host, host.wire
        receiver.polled = self.polled
        receiver.clock = PtpMaster(self._sandbox, host, identity) if clock else None
        self._receivers.append(receiver)
        return receiver

    def add_home_theater(self, members, wire=False):
        """The leader, then its members, which all follow the leader's clock. `wire` is for each of them."""
        group = str(uuid.uuid4()).upper()
        leader = self.add(home_theater=group, wire=wire)
        return [leader] + [self.add(clock=False, home_theater=group, timeline=leader.clock_id, wire=wire)
                           for _ in range(members)]
