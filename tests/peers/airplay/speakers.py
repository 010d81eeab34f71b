"""Receivers as they stand in a home: each a host of its own, timed by a PTP master."""

import uuid

from harness.ptp import PtpMaster

from .receiver import Receiver


def start_speaker(sandbox, clock=True, **options):
    """A `Receiver` that also has the attributes `host` and `clock`, and ends with the sandbox."""
    host = sandbox.add_host()
    # The top bit is set, as in real identities, which makes signed and unsigned forms differ.
    identity = 0x80A1B2FFFEC3D400 + int(host.address.split(".")[2])
    receiver = sandbox.enter_context(Receiver(host.address, identity, inside=host.entered, **options))
    receiver.host = host
    receiver.clock = PtpMaster(sandbox, host, identity) if clock else None
    return receiver


def start_home_theater(sandbox, members):
    """The leader, then its members, which all follow the leader's clock."""
    group = str(uuid.uuid4()).upper()
    leader = start_speaker(sandbox, home_theater=group)
    return [leader] + [start_speaker(sandbox, clock=False, home_theater=group, timeline=leader.clock_id)
                       for _ in range(members)]
