"""What a receiver holds, and which of it reaches the loudspeaker when. Its clock is the wall clock."""

import dataclasses
import math
import threading
import time

from . import alac
from .alac import FRAME_BYTES, PACKET_FRAMES, RATE
from .wire import require

# How far ahead of the moment it is sent an anchor lies: the lead of a start, and of a resume after a pause.
START_LEAD, RESUME_LEAD = 0.2, 0.1
# What floating point may add to the anchor's time and to this clock's reading, in seconds.
ROUNDING = 0.001


@dataclasses.dataclass
class Run:
    """Playback from one anchor. Positions count frames from the start of the stream; times are in seconds.

    `end` is where its clock stood when it was stopped, which can be past the last audio.
    """

    start: int
    due: float
    asked: float
    end: int = None
    ended_by: str = None

    def position(self, now):
        return self.start + max(0, int((now - self.due) * RATE))

    @property
    def timeline(self):
        """When the first frame of the stream is due on this run's anchor, which places every other frame too."""
        return self.due - self.start / RATE


def on_one_timeline(runs):
    """Whether the runs' anchors put each frame at one moment. Anchors of one timeline that fall on different frames
    can differ by a part of a frame, and floating point adds its own."""
    lines = [run.timeline for run in runs]
    return max(lines) - min(lines) <= 2 / RATE


class Playout:
    """`runs` has one entry for each anchor, `flushes` the position up to which each flush dropped audio.

    On a link whose round trips take up to `round_trip` seconds, a sender may add about that much to its lead, so that
    the link's delay does not eat into it.
    """

    def __init__(self, first_sequence, first_time, round_trip=0.0):
        self._first_sequence, self._first_time = first_sequence, first_time
        self._round_trip = round_trip
        self._lock = threading.Lock()
        self._frames = []
        self._lead = START_LEAD
        self.runs = []
        self.flushes = []

    @property
    def playing(self):
        return bool(self.runs) and self.runs[-1].end is None

    @property
    def received_frames(self):
        return len(self._frames) * PACKET_FRAMES

    @property
    def reached(self):
        """Where the latest run has got to: a position in the stream."""
        with self._lock:
            return self._reached(self.runs[-1]) if self.runs else 0

    def buffered(self):
        """Frames received ahead of what the latest run plays now; negative once it has run dry."""
        with self._lock:
            return self.received_frames - self.runs[-1].position(time.time()) if self.runs else 0

    @property
    def heard_frames(self):
        return sum(end - start for start, end in self._spans())

    def time_of(self, position):
        """When the frame at that position of the stream was heard, on this clock, if it was."""
        for run in self._spans_and_runs():
            (start, end), due = run
            if start <= position < end:
                return due + (position - start) / RATE
        return None

    def _spans_and_runs(self):
        with self._lock:
            return [((run.start, self._reached(run)), run.due) for run in self.runs]

    def received(self):
        """Everything that arrived, decoded."""
        return alac.decode(self._frames[:])

    def heard_runs(self):
        """The PCM played so far in each run."""
        spans = self._spans()
        pcm = self.received()
        return [pcm[start * FRAME_BYTES:end * FRAME_BYTES] for start, end in spans]

    def heard(self):
        return b"".join(self.heard_runs())

    def _spans(self):
        with self._lock:
            return [(run.start, self._reached(run)) for run in self.runs]

    def _reached(self, run):
        # Audio counts once it has been read, however late: a command can overtake it on a busy machine.
        end = run.position(time.time()) if run.end is None else run.end
        return max(run.start, min(end, self.received_frames))

    def _position(self, rtp_time):
        return (rtp_time - self._first_time) % 2**32

    def add(self, sequence, rtp_time, frame):
        count = len(self._frames)
        require(sequence == (self._first_sequence + count) % 2**16, f"packet {count} has the number {sequence}")
        require(self._position(rtp_time) == count * PACKET_FRAMES, f"packet {count} has the time {rtp_time}")
        self._frames.append(frame)

    def start(self, rtp_time, due):
        now, start = time.time(), self._position(rtp_time)
        require(not self.playing, "anchored again while playing")
        # The sender reads the time, adds the lead and sends. A busy machine eats into the lead, but not half of it.
        # Where the link is slow, the sender adds its round trip, which it can only estimate.
        longest = self._lead + (self._lead / 2 + self._round_trip if self._round_trip else 0) + ROUNDING
        require(self._lead / 2 < due - now <= longest,
                f"anchored {due - now:.3f} s from now, which a lead of {self._lead} s does not allow")
        require(start >= max(self.flushes, default=0), "anchored on audio that was flushed")
        with self._lock:
            self.runs.append(Run(start, due, now))

    def stop(self, cause, at_most=math.inf):
        if cause == "pause":
            self._lead = RESUME_LEAD
        with self._lock:
            if self.playing:
                run = self.runs[-1]
                run.ended_by, run.end = cause, min(run.position(time.time()), at_most)

    def flush(self, sequence, rtp_time):
        """Also stops playback: nothing is heard until the next anchor."""
        position = self._position(rtp_time)
        packets, within = divmod(position, PACKET_FRAMES)
        require(not within and sequence == (self._first_sequence + packets) % 2**16,
                f"flush until number {sequence} and time {rtp_time}, which name different packets")
        self.stop("flush", at_most=position)
        self.flushes.append(position)
        self._lead = START_LEAD
