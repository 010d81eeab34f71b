import dataclasses
import time

from .base62 import DIGITS
from .protobuf import Message
from .violations import expect

ANNOUNCED, PLAYER_CHANGED, VOLUME_CHANGED = 3, 4, 5

_CAPABILITIES = {2, 5, 7, 8, 9, 10, 15, 16, 19, 20, 22, 23, 25, 30}


def now_ms():
    return int(time.time() * 1000)


def is_playable(uri):
    """Whether a client can read the URI as a track or an episode. "spotify:user:NAME:" may come before the kind,
    and whatever follows the id is not read."""
    parts = uri.split(":")
    if parts[1:2] == ["user"]:
        parts = parts[:1] + parts[3:]
    if len(parts) < 3 or parts[0] != "spotify" or parts[1] not in ("track", "episode"):
        return False
    digits = parts[2]
    return (len(digits) == 22 and all(digit in DIGITS for digit in digits)
            and sum(DIGITS.index(digit) * 62 ** place for place, digit in enumerate(reversed(digits))) < 2 ** 128)


@dataclasses.dataclass
class ListedTrack:
    uri: str
    uid: str
    provider: str
    metadata: dict

    @classmethod
    def read(cls, message):
        track = cls(message.text(1), message.text(2), message.text(6), message.text_map(3))
        expect(is_playable(track.uri) and track.uid and track.provider in ("context", "queue", "autoplay"),
               f"track {track}")
        expect((track.provider == "queue") == (track.metadata.get("is_queued") == "true"), f"queue mark of {track}")
        return track

    def json(self):
        """As a client sends it back in a command."""
        return dataclasses.asdict(self)


class PublishedState:
    """One publication of a device, read as a Spotify client reads it."""

    def __init__(self, body):
        self.received = time.time()
        request = Message(body)
        info, player = request.message(2).message(1), request.message(2).message(2)
        self.active, self.active_since = bool(request.integer(4)), request.integer(9)
        self.reason = request.integer(5)
        self.last_command = request.text(7), request.integer(8)
        self.name, self.device_id, self.volume = info.text(3), info.text(10), info.integer(2)

        self.context_uri, self.context_metadata = player.text(2), player.text_map(21)
        self.feature = player.message(5).text(1)
        self.session_id = player.text(23)
        self.restrictions = player.message(17)
        self.index = player.message(6).integer(2) if 6 in player else None
        self.current = ListedTrack.read(player.message(7)) if 7 in player else None
        self.previous_tracks = [ListedTrack.read(each) for each in player.messages(19)]
        self.next_tracks = [ListedTrack.read(each) for each in player.messages(20)]
        self.queue_revision = player.text(24)
        self.timestamp, self.position, self.duration = player.integer(1), player.integer(10), player.integer(11)
        self.speed, self.paused, self.buffering = player.double(9), bool(player.integer(13)), bool(player.integer(14))
        self.shuffle, self.repeat_context, self.repeat_track = (bool(player.message(16).integer(n)) for n in (1, 2, 3))

        # The same by URI alone, and whether it can be heard.
        self.track = self.current and self.current.uri
        self.previous = [each.uri for each in self.previous_tracks]
        self.next = [each.uri for each in self.next_tracks]
        self.playing = bool(self.current) and not self.paused and not self.buffering

        self._check_device(request, info)
        self._check_player(player)

    def __repr__(self):
        return repr({name: value for name, value in vars(self).items() if not name.endswith("_tracks")})

    def started(self):
        """When the phone takes the track to have begun, on the wall clock."""
        return (self.timestamp - self.position) / 1000

    def position_now(self):
        return self.position + int((now_ms() - self.timestamp) * self.speed)

    def _check_device(self, request, info):
        expect(request.integer(3) == 2, "member type")
        expect(self.reason in (ANNOUNCED, PLAYER_CHANGED, VOLUME_CHANGED), f"reason {self.reason}")
        expect(self.active == bool(self.active_since) and request.integer(12) > 0, "times of a publication")
        expect(info.numbers - {2} == {1, 3, 4, 6, 7, 9, 10, 13} and self.volume <= 65535, f"device info {info}")
        expect((info.text(6), info.integer(7), info.text(9)) == ("0.8.0", 4, "3.2.6"), f"device info {info}")
        able = info.message(4)
        expect(able.numbers == _CAPABILITIES and (able.integer(8), able.integer(30)) == (64, 4)
               and able.texts(9) == ["audio/episode", "audio/track", "audio/local"], f"capabilities {able}")

    def _check_player(self, player):
        expect(bool(player.integer(12)) == bool(self.current), "is_playing must say whether a track is current")
        expect(self.active or not self.current, "an inactive device with a track")
        expect(not self.paused or self.speed == 0, "paused with a speed")
        expect(not self.playing or (self.speed == 1 and self.timestamp > 0), "playing without speed or time")
        expect(len(self.previous) <= 10 and len(self.next) <= 80, "too many tracks listed")
        expect(len({each.uid for each in self.next_tracks}) == len(self.next), "one uid for two upcoming tracks")
