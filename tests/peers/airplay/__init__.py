"""A strict AirPlay 2 receiver, written from the wire format.

    speakers = Speakers(sandbox)
    receiver = speakers.add()
    ...  # play to receiver.address
    receiver.session.playout.heard(), receiver.session.volumes, receiver.session.report_volume(-12.5)
    assert not speakers.violations
"""

from .receiver import Receiver
from .speakers import Speakers
from .wire import Reply

__all__ = ["Receiver", "Reply", "Speakers"]
