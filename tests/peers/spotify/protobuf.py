"""The Protocol Buffers wire format, by field number and without schemas.

    encode({1: "text", 2: b"bytes", 3: 7, 4: {1: True}, 5: ["repeated", "field"], 6: None, 7: 1.0})
    Message(data).message(4).integer(1)
"""

import struct

from .violations import expect

_VARINT, _FIXED64, _DELIMITED, _FIXED32 = 0, 1, 2, 5


def _varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while value > 0x7F:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    return bytes(out + bytes([value]))


def zigzag(value):
    """The number to encode for a sint32 or sint64 field."""
    return (value << 1) ^ (value >> 63)


def encode(fields):
    """A dict is a message, a list a repeated field, a float a double; None leaves the field out."""
    out = bytearray()
    for number, values in fields.items():
        for value in values if isinstance(values, list) else [values]:
            if isinstance(value, int):
                out += _varint(number << 3 | _VARINT) + _varint(value)
            elif isinstance(value, float):
                out += _varint(number << 3 | _FIXED64) + struct.pack("<d", value)
            elif value is not None:
                data = encode(value) if isinstance(value, dict) else value.encode() if isinstance(value, str) else value
                out += _varint(number << 3 | _DELIMITED) + _varint(len(data)) + data
    return bytes(out)


def _read_varint(data, at):
    value = 0
    for shift in range(0, 70, 7):
        expect(at < len(data), "a message ends inside a number")
        value |= (data[at] & 0x7F) << shift
        at += 1
        if data[at - 1] < 0x80:
            break
    expect(data[at - 1] < 0x80, "a number of more than ten bytes")
    return value, at


class Message:
    """A decoded message. An absent field reads as its default; one of the wrong wire type is a violation."""

    def __init__(self, data=b""):
        self.data = data = bytes(data)
        self._fields = {}
        at = 0
        while at < len(data):
            tag, at = _read_varint(data, at)
            number, kind = tag >> 3, tag & 7
            expect(number and kind in (_VARINT, _FIXED64, _DELIMITED, _FIXED32), f"bad field tag {tag}")
            if kind == _VARINT:
                value, at = _read_varint(data, at)
            else:
                size, at = _read_varint(data, at) if kind == _DELIMITED else (8 if kind == _FIXED64 else 4, at)
                value, at = data[at:at + size], at + size
                expect(at <= len(data), f"a message ends inside field {number}")
            self._fields.setdefault(number, []).append((kind, value))

    def __contains__(self, number):
        return number in self._fields

    def __repr__(self):
        return repr({number: [value for _, value in values] for number, values in self._fields.items()})

    @property
    def numbers(self):
        """The set of field numbers that are present."""
        return set(self._fields)

    def _all(self, number, kind):
        values = self._fields.get(number, [])
        expect(all(found == kind for found, _ in values), f"field {number} has the wrong wire type")
        return [value for _, value in values]

    def integers(self, number):
        return [value - (value >> 63 << 64) for value in self._all(number, _VARINT)]

    def integer(self, number):
        return [0, *self.integers(number)][-1]

    def double(self, number):
        return struct.unpack("<d", [bytes(8), *self._all(number, _FIXED64)][-1])[0]

    def bytes(self, number):
        return [b"", *self._all(number, _DELIMITED)][-1]

    def texts(self, number):
        return [value.decode() for value in self._all(number, _DELIMITED)]

    def text(self, number):
        return self.bytes(number).decode()

    def messages(self, number):
        return [Message(value) for value in self._all(number, _DELIMITED)]

    def message(self, number):
        return Message(self.bytes(number))

    def text_map(self, number):
        return {entry.text(1): entry.text(2) for entry in self.messages(number)}
