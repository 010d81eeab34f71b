"""A strict AirPlay 2 receiver, written from the wire format.

    receiver = sandbox.enter_context(Receiver(host.address, clock.identity, inside=host.entered))
    ...
    session = receiver.sessions[-1]
    session.playout.heard(), session.volumes, session.report_volume(-12.5)
    assert not receiver.violations

`speakers.start_speaker` sets one up together with its host and its clock.
"""

from .receiver import Receiver
from .speakers import start_home_theater, start_speaker
from .wire import Reply

__all__ = ["Receiver", "Reply", "start_home_theater", "start_speaker"]
