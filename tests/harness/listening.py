"""Tells which parts of which tracks a recording is made of."""

import dataclasses

import numpy

RATE = 44100
# Enough frames to occur only once in generated music.
_TELLING = 8


@dataclasses.dataclass(frozen=True)
class Stretch:
    """An unbroken part of a track, in seconds. Without a `track` it is sound that occurs in none."""

    track: str
    start: float
    stop: float

    @property
    def length(self):
        return self.stop - self.start


class Listener:
    """Knows `tracks` (name: stereo frames) as they sound at `gain`."""

    def __init__(self, tracks, gain=1.0):
        self._tracks = {name: frames if gain == 1 else (frames * numpy.float32(gain)).round().astype("<i2")
                        for name, frames in tracks.items()}
        # Decoders differ in the last bit, and a gain adds its own rounding.
        self._tolerance = 1 if gain == 1 else 3

    def stretches(self, pcm):
        """Every frame of 16-bit stereo `pcm` that is not silence, in order. Silence does not end a stretch."""
        frames = _without_silence(pcm)
        found = []
        while len(frames) >= _TELLING:
            name, start = self._locate(frames)
            if name is None:
                return [*found, Stretch(None, 0, len(frames) / RATE)]
            count = self._agreeing(frames, self._tracks[name][start:])
            found.append(Stretch(name, start / RATE, (start + count) / RATE))
            frames = frames[count:]
        return found

    def gaps(self, pcm, stretch):
        """How the sound of `pcm` from the start of `stretch` to its last frame differs from the track: the places (in
        seconds of the track) where it falls silent or goes astray, and how many frames it holds beyond the track's."""
        frames = numpy.frombuffer(pcm, "<i2").reshape(-1, 2)
        track = self._tracks[stretch.track][round(stretch.start * RATE):]
        sounding = numpy.flatnonzero(frames.any(axis=1))
        places = numpy.flatnonzero(self._alike(frames[:len(frames) - _TELLING + 1], track[0]))
        [start] = [place for place in places if self._alike(frames[place:place + _TELLING], track[:_TELLING]).all()]
        heard = frames[start:sounding[-1] + 1]
        count = min(len(heard), len(track))
        astray = numpy.flatnonzero(~self._alike(heard[:count], track[:count]))
        return [round(stretch.start + place / RATE, 4) for place in astray[:1]], len(heard) - len(track)

    def _locate(self, frames):
        for name, track in self._tracks.items():
            places = numpy.flatnonzero(abs(track[:-_TELLING, 0] - frames[0, 0]) <= self._tolerance)
            for offset in range(_TELLING):
                places = places[self._alike(track[places + offset], frames[offset])]
            if len(places):
                return name, int(places[0])
        return None, 0

    def _agreeing(self, frames, track):
        count = min(len(frames), len(track))
        different = numpy.flatnonzero(~self._alike(frames[:count], track[:count]))
        return int(different[0]) if len(different) else count

    def _alike(self, some, others):
        return (abs(some - others) <= self._tolerance).all(axis=1)


def _without_silence(pcm):
    """A single frame of zeros may be music."""
    frames = numpy.frombuffer(pcm, "<i2").reshape(-1, 2)
    zero = numpy.pad(~frames.any(axis=1), 1)
    return frames[~(zero[1:-1] & (zero[:-2] | zero[2:]))]
