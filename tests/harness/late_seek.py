"""A seek into a track's last second soon after the music starts, on a link that is slow from the first command on.

Nothing is at hand then: the connections to the CDN are new and the look-ahead is under way, as for a person on a far
or crowded network.
"""

from .network import ServiceLink

# A Vorbis track whose last second ends the first, and the track that follows it.
LENGTHS = {"Noon": 40.05, "Dusk": 4.5}
SEEK_MS = 39_300
# The engine's socket is read with a tenth of a second queued, so there the phone seeks later still: the next track
# must then follow the seek's own audio within a fifth of a second.
LATER_SEEK_MS = 39_850
# How much of the music has come before the phone seeks: the end of the file is still on its way at the first, and
# the next track's start at the second.
AFTER_SECONDS = (1, 2)
ONE_WAY_MS = 150


def slow_link(sandbox):
    """Call it before the first command: every packet to and from the service then takes this much longer."""
    link = ServiceLink(sandbox)
    link.delay(ONE_WAY_MS)
    return link
