"""What a recording sender owes a control connection: a POST /feedback every period, each after the reply to the
last, and right after the first of every five feedbacks a GET /info, which reads the status flags."""

from .wire import require

PERIOD = 2.0
# What a busy machine may add to a period. A request that the receiver has yet to answer holds the connection
# longer, so lateness counts from the later of the period's end and the last reply.
LATENESS = 0.3
READ_EVERY = 5


class KeepAlive:
    """Follows one connection from the reply to RECORD, after which the sender starts to keep it alive.

    Times are on the monotonic clock. Unless `polled`, GET /info comes from the keep-alive alone. On a `wire`, a
    period is not timed when the link was cut during it, and its round trip adds to what may be late.
    """

    def __init__(self, recorded, polled, wire=None):
        self._polled, self._wire = polled, wire
        # The reply after which the sender waits a period. Its time is noted before it is sent.
        self._waits_since = recorded
        self._feedbacks = 0
        self._reads = 0  # GET /info since the last feedback.

    @property
    def _read_due(self):
        return self._feedbacks % READ_EVERY == 1

    def request(self, step, arrived, last_reply):
        if step == "POST /feedback":
            require(arrived >= self._waits_since + PERIOD,
                    f"keep-alive {self._feedbacks + 1} came {arrived - self._waits_since:.3f} s after the last")
            self._require_in_time(arrived, last_reply)
            self._require_reads(finished=True)
            self._feedbacks += 1
            self._reads = 0
        elif step == "GET /info" and self._feedbacks:
            self._reads += 1

    def replied(self, step, at):
        if step == "POST /feedback" or (step == "GET /info" and self._read_due and self._reads == 1):
            self._waits_since = at

    def end(self, at, last_reply):
        """When the sender tears the session down or the connection ends."""
        self._require_in_time(at, last_reply)
        self._require_reads(finished=False)

    def _require_in_time(self, at, last_reply):
        if self._wire and not self._wire.clear_since(self._waits_since):
            return
        late = at - max(self._waits_since + PERIOD, last_reply)
        allowed = LATENESS + (self._wire.longest_round_trip if self._wire else 0)
        require(late <= allowed, f"keep-alive {self._feedbacks + 1} is {late:.3f} s overdue")

    def _require_reads(self, finished):
        """Once the next feedback has come, the read that was due must have come too."""
        due = int(self._read_due)
        enough = not finished or self._reads >= due
        require(enough and (self._polled or self._reads <= due),
                f"{self._reads} GET /info after keep-alive {self._feedbacks}, where {due} was due")
