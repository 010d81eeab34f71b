"""The Shannon stream cipher with its MAC, over whole messages."""

_MASK = 0xFFFFFFFF
_KONST = 0x6996C53A


def _rotl(word, bits):
    return (word << bits | word >> 32 - bits) & _MASK


def _mix(word, a, b, c, d):
    word ^= _rotl(word, a) | _rotl(word, b)
    return word ^ (_rotl(word, c) | _rotl(word, d))


def _words(data):
    """Each little-endian word with its size in bytes; the last may be short."""
    for start in range(0, len(data), 4):
        chunk = data[start:start + 4]
        yield int.from_bytes(chunk, "little"), len(chunk)


class Shannon:
    def __init__(self, key):
        self._r = [1, 1]
        while len(self._r) < 16:
            self._r.append(self._r[-1] + self._r[-2])
        self._load(key)
        self._keyed = list(self._r)

    def encrypt(self, nonce, plain):
        """The enciphered bytes and their four-byte MAC."""
        return self._run(nonce, plain, decrypting=False)

    def decrypt(self, nonce, enciphered):
        """The plain bytes and their four-byte MAC."""
        return self._run(nonce, enciphered, decrypting=True)

    def _run(self, nonce, data, decrypting):
        self._r = list(self._keyed)
        self._load(nonce.to_bytes(4, "big"))
        result = bytearray()
        for word, size in _words(data):
            other = (word ^ self._cycle()) & ((1 << 8 * size) - 1)
            plain = other if decrypting else word
            self._crc = self._crc[1:] + [self._crc[0] ^ self._crc[2] ^ self._crc[15] ^ plain]
            self._r[13] ^= plain
            result += other.to_bytes(size, "little")
        self._cycle()
        self._r[13] ^= _KONST ^ (-len(data) % 4 * 8) << 3
        self._fold()
        self._diffuse()
        return bytes(result), self._cycle().to_bytes(4, "little")

    def _cycle(self):
        r = self._r
        r.append(_mix(r[12] ^ r[13] ^ self._konst, 5, 7, 19, 22) ^ _rotl(r[0], 1))
        del r[0]
        feedback = _mix(r[2] ^ r[15], 7, 22, 5, 19)
        r[0] ^= feedback
        return feedback ^ r[8] ^ r[12]

    def _load(self, data):
        self._konst = _KONST
        for word in [word for word, _ in _words(data)] + [len(data)]:
            self._r[13] ^= word
            self._cycle()
        self._crc = list(self._r)
        self._diffuse()
        self._fold()
        self._konst = self._r[0]

    def _diffuse(self):
        for _ in range(16):
            self._cycle()

    def _fold(self):
        self._r = [a ^ b for a, b in zip(self._r, self._crc)]
