"""Decodes ALAC frames with ffmpeg, by way of a CAF file."""

import struct
import subprocess
import tempfile

RATE = 44100
PACKET_FRAMES = 352
FRAME_BYTES = 4
PACKET_BYTES = PACKET_FRAMES * FRAME_BYTES
_COOKIE = bytes.fromhex("00000160 00 10 28 0a 0e 02 00ff 00000000 00000000 0000ac44")


def _chunk(name, body):
    return name + struct.pack(">q", len(body)) + body


def decode(frames):
    """Returns 16-bit little-endian stereo PCM."""
    if not frames:
        return b""
    sizes = b"".join(bytes([0x80 | len(frame) >> 7, len(frame) & 0x7F]) for frame in frames)
    with tempfile.NamedTemporaryFile(suffix=".caf") as caf:
        caf.write(b"caff\0\x01\0\0"
                  + _chunk(b"desc", struct.pack(">d4s5I", RATE, b"alac", 1, 0, PACKET_FRAMES, 2, 0))
                  + _chunk(b"kuki", _COOKIE)
                  + _chunk(b"pakt", struct.pack(">qqii", len(frames), len(frames) * PACKET_FRAMES, 0, 0) + sizes)
                  + _chunk(b"data", bytes(4) + b"".join(frames)))
        caf.flush()
        result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", caf.name, "-f", "s16le", "-"],
                                capture_output=True)
    if result.returncode or result.stderr or len(result.stdout) != len(frames) * PACKET_BYTES:
        raise ValueError(f"ffmpeg rejects the audio: {result.stderr.decode()}")
    return result.stdout


def without_silent_packets(pcm):
    """A sender fills in whole packets of silence when its source is late, as it can be on a busy machine."""
    packets = (pcm[at:at + PACKET_BYTES] for at in range(0, len(pcm), PACKET_BYTES))
    return b"".join(packet for packet in packets if any(packet))
