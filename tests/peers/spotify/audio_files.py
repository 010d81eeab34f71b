"""Generated music: synthesised, encoded and decoded again by programs that are not ours."""

import functools
import pathlib
import subprocess
import tempfile

import numpy

RATE = 44100

# The extension and the encoder's options, by the service's number for the format.
OGG_VORBIS_96, OGG_VORBIS_160, OGG_VORBIS_320, MP3_256, MP3_320, MP3_160, MP3_96, AAC_24 = 0, 1, 2, 3, 4, 5, 6, 8
FLAC = 16
_ENCODERS = {
    OGG_VORBIS_96: ("ogg", "-c:a libvorbis -b:a 96k"),
    OGG_VORBIS_160: ("ogg", "-c:a libvorbis -b:a 160k"),
    OGG_VORBIS_320: ("ogg", "-c:a libvorbis -b:a 320k"),
    MP3_256: ("mp3", "-c:a libmp3lame -b:a 256k"),
    MP3_320: ("mp3", "-c:a libmp3lame -b:a 320k"),
    MP3_160: ("mp3", "-c:a libmp3lame -b:a 160k"),
    MP3_96: ("mp3", "-c:a libmp3lame -b:a 96k"),
    AAC_24: ("aac", "-c:a aac -b:a 24k"),
    FLAC: ("flac", "-c:a flac"),
}


def is_ogg(audio_format):
    return _ENCODERS[audio_format][0] == "ogg"


def synthesise(seconds, seed, channels=2, rate=RATE):
    """A rising tone over quiet noise, as frames of 16-bit samples. No two stretches of it are alike."""
    time = numpy.arange(round(seconds * rate))[:, None] / rate
    pitch = 220 + 40 * (seed % 7) + 110 * numpy.arange(channels)
    noise = numpy.random.default_rng(seed).uniform(-1, 1, (len(time), channels))
    return (9000 * numpy.sin(2 * numpy.pi * (pitch + 2 * time) * time) + 1500 * noise).astype("<i2")


def _ffmpeg(*args, data=b""):
    return subprocess.run(["ffmpeg", "-v", "error", *map(str, args)], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def encode(frames, audio_format, rate=RATE):
    extension, options = _ENCODERS[audio_format]
    # A real file, because the encoders go back to write the length into the header.
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / f"audio.{extension}"
        _ffmpeg("-f", "s16le", "-ar", rate, "-ac", frames.shape[1], "-i", "-", *options.split(), path,
                data=frames.tobytes())
        return path.read_bytes()


@functools.lru_cache(maxsize=8)
def decode(data, audio_format, channels=2):
    """What a player should make of the file: stereo frames of 16-bit samples."""
    with tempfile.NamedTemporaryFile(suffix="." + _ENCODERS[audio_format][0]) as file:
        file.write(data)
        file.flush()
        if is_ogg(audio_format):
            # ffmpeg does not always cut a Vorbis stream to the length that its last page gives.
            raw = subprocess.run(["oggdec", "--quiet", "--raw", "--output", "-", file.name], stdout=subprocess.PIPE,
                                 check=True).stdout
        else:
            raw = _ffmpeg("-i", file.name, "-f", "s16le", "-")
    return numpy.frombuffer(raw, "<i2").reshape(-1, channels).repeat(2 // channels, axis=1)
