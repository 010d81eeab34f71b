"""Three generated pieces that are pleasant enough to listen to, with their covers."""

import numpy

from peers.spotify import audio_files
from peers.spotify.audio_files import RATE

SECONDS = 96
# The keynote in hertz, the length of a note in seconds, and the colours of sky and hills.
PIECES = {
    "Skylark Rising": (261.63, 0.25, "#ffd9a0-#e8795a", "#3d2c4e"),
    "Heather at Noon": (220.00, 0.30, "#cfe8ff-#b48ad6", "#4a3570"),
    "Curlew, Late": (196.00, 0.40, "#1d2b53-#5f8fb0", "#101826"),
}
_PENTATONIC = (0, 2, 4, 7, 9, 12, 14, 16)
_BASS = (-12, -15, -19, -17)
_NOTES_IN_A_BAR = 8


def add_album(sandbox, spotify):
    """Returns the URIs of its tracks."""
    images, covers = spotify.https("images"), {}
    images.route("GET", "/image/([0-9a-f]{40})", lambda _request, name: covers[name])
    spotify.write_settings(image_host=images.address)
    _trust(sandbox, spotify.authority.file)

    uris = []
    for name, (keynote, beat, sky, hills) in PIECES.items():
        track = spotify.catalogue.add(name, SECONDS, formats=(), artists=("The Larks",))
        music = audio_files.encode(_compose(keynote, beat, seed=len(uris)), audio_files.OGG_VORBIS_160)
        spotify.catalogue.store(track, audio_files.OGG_VORBIS_160, music)
        covers.update(dict.fromkeys((each.hex() for each in track.covers.values()), _paint(sandbox, sky, hills)))
        uris.append(track.uri)
    return uris


def _trust(sandbox, authority):
    """The application fetches covers with the system's trust store, which is replaced inside the sandbox only."""
    store = sandbox.folder("certificates")
    (store / authority.name).write_bytes(authority.read_bytes())
    sandbox.run("openssl", "rehash", store)
    sandbox.run("mount", "--bind", store, "/etc/ssl/certs")


def _compose(keynote, beat, seed):
    """A melody that wanders over a pentatonic scale, above a bass note for each bar."""
    random = numpy.random.default_rng(seed)
    time = numpy.arange(2 * RATE) / RATE
    envelope = numpy.minimum(time * 200, 1) * numpy.exp(-3 * time) * (1 - time / 2)
    phases = {step: 2 * numpy.pi * keynote * 2 ** (step / 12) * time for step in _PENTATONIC + _BASS}
    notes = {step: envelope * (numpy.sin(phase) + 0.3 * numpy.sin(2 * phase)) for step, phase in phases.items()}

    music = numpy.zeros((SECONDS * RATE, 2), numpy.float32)
    degree = 0
    for number, start in enumerate(range(0, len(music) - len(time), round(beat * RATE))):
        degree = numpy.clip(degree + random.choice((-2, -1, 1, 2)), 0, len(_PENTATONIC) - 1)
        right = 0.3 + 0.05 * degree
        music[start:start + len(time)] += notes[_PENTATONIC[degree]][:, None] * (1 - right, right)
        bar, within = divmod(number, _NOTES_IN_A_BAR)
        if not within:
            music[start:start + len(time)] += 0.6 * notes[_BASS[bar % len(_BASS)]][:, None]
    return (music * (20000 / abs(music).max())).astype("<i2")


def _paint(sandbox, sky, hills):
    return sandbox.run("convert", "-size", "300x300", f"gradient:{sky}",
                       "-fill", "#fff6e0", "-draw", "circle 200,150 200,108",
                       "-fill", hills, "-draw", "ellipse 60,300 200,115 0,360 ellipse 270,310 170,95 0,360",
                       "-depth", "8", "png:-", text=False).stdout
