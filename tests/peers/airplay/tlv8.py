from .wire import require

METHOD, IDENTIFIER, SALT, PUBLIC_KEY, PROOF, ENCRYPTED, STATE, ERROR = range(8)
SIGNATURE, FLAGS = 10, 0x13


def encode(items):
    pieces = ((kind, value[at:at + 255]) for kind, value in items.items() for at in range(0, len(value) or 1, 255))
    return b"".join(bytes([kind, len(piece)]) + piece for kind, piece in pieces)


def decode(data):
    """Accepts only the one canonical encoding."""
    items, at = {}, 0
    while at + 2 <= len(data):
        kind, end = data[at], at + 2 + data[at + 1]
        items[kind] = items.get(kind, b"") + data[at + 2:end]
        at = end
    require(encode(items) == data, f"malformed TLV8: {data.hex()}")
    return items
