import dataclasses
import functools
import hashlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from . import audio_files
from .base62 import to_base62
from .https import Response
from .protobuf import Message, encode, zigzag
from .violations import expect

_FIRST_COUNTER = bytes.fromhex("72e067fbddcbcf77ebe8bc643f630d93")
_OGG_PREFIX = b"OggS".ljust(167, b"\xa5")  # Not audio, but a decoder that is shown it takes it for a page.
_EXTENSION_KINDS = {"track": 10, "episode": 12}


def _digest(*parts):
    return hashlib.sha1(repr(parts).encode()).digest()


@functools.lru_cache(maxsize=32)
def _generated(seconds, seed, audio_format, channels, rate):
    return audio_files.encode(audio_files.synthesise(seconds, seed, channels, rate), audio_format, rate)


@dataclasses.dataclass
class Item:
    """A track or an episode. Its description may be changed until it is asked for."""

    kind: str
    gid: bytes
    name: str
    duration_ms: int
    channels: int
    artists: tuple = ("The Larks", "A Guest")
    album: str = "Moorland"  # An episode's show.
    covers: dict = dataclasses.field(default_factory=dict)  # Image file id by edge length.
    allowed: str = None  # Country codes, joined.
    forbidden: str = None
    explicit: bool = False
    alternatives: tuple = ()
    files: dict = dataclasses.field(default_factory=dict)  # The plain content, by format.

    @property
    def uri(self):
        return f"spotify:{self.kind}:{to_base62(self.gid)}"

    def file_id(self, audio_format=None):
        return _digest(self.gid, self._format(audio_format))

    def pcm(self, audio_format=None):
        """The stereo frames that an independent decoder makes of the file."""
        audio_format = self._format(audio_format)
        return audio_files.decode(self.files[audio_format], audio_format, self.channels)

    def _format(self, audio_format):
        return next(iter(self.files)) if audio_format is None else audio_format

    def message(self):
        files = [{1: self.file_id(each), 2: each} for each in self.files]
        covers = {1: [{1: image, 3: zigzag(edge), 4: zigzag(edge)} for edge, image in self.covers.items()]}
        restrictions = [{2: "", 5: ["free"]}]  # Of no concern to a premium account.
        if self.allowed is not None or self.forbidden is not None:
            restrictions.append({2: self.allowed, 3: self.forbidden, 5: ["free", "premium"]})
        common = {1: self.gid, 2: self.name, 7: zigzag(self.duration_ms), 12: files}
        if self.kind == "episode":
            return encode({**common, 68: covers, 70: self.explicit, 71: {2: self.album}, 75: restrictions})
        return encode({**common, 3: {2: self.album, 17: covers}, 9: self.explicit, 11: restrictions,
                       13: [{1: each.gid} for each in self.alternatives],
                       32: [{2: name, 3: 1 + min(place, 1)} for place, name in enumerate(self.artists)]})


class Catalogue:
    """Generated tracks and episodes: their metadata, their encrypted files on the CDN and their keys."""

    def __init__(self, service):
        self.items = {}  # By URI.
        self._service = service
        service.web_api.route("POST", "/extended-metadata/v0/extended-metadata", self._describe, protobuf=True)

    def add(self, name=None, seconds=2.0, formats=(audio_files.OGG_VORBIS_160,), *, kind="track", channels=2,
            rate=audio_files.RATE, seed=None, **description):
        """A new item. Each sounds different, unless given the `seed` of another, which saves encoding it."""
        number = len(self.items) + 1
        gid = _digest(number)[:16]
        description.setdefault("covers", {edge: _digest(gid, "cover", edge) for edge in (300, 640, 64)})
        item = Item(kind, gid, name or f"Track {number}", round(seconds * 1000), channels, **description)
        for each in formats:
            self.store(item, each, _generated(seconds, number if seed is None else seed, each, channels, rate))
        self.items[item.uri] = item
        return item

    def store(self, item, audio_format, content):
        """Makes `content` the item's file of that format."""
        item.files[audio_format] = content
        file_id = item.file_id(audio_format)
        key = _digest(file_id, "key")[:16]
        prefix = _OGG_PREFIX if audio_files.is_ogg(audio_format) else b""
        cipher = Cipher(algorithms.AES(key), modes.CTR(_FIRST_COUNTER))
        self._service.cdn.files[file_id] = cipher.encryptor().update(prefix + content)
        self._service.access_point.keys[item.gid, file_id] = key

    def _describe(self, request):
        entity = Message(request.body).message(2)
        uri, kind = entity.text(1), entity.message(2).integer(1)
        expect(request.body == encode({2: {1: uri, 2: {1: _EXTENSION_KINDS.get(uri.split(":")[1])}}}),
               f"metadata request {entity}")
        if uri not in self.items:
            return Response(404)
        return encode({2: {2: kind, 3: {2: uri, 3: {1: "type.googleapis.com/item", 2: self.items[uri].message()}}}})
