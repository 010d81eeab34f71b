"""Item ids: 16 bytes, written in URIs as 22 digits."""

import string

DIGITS = string.digits + string.ascii_lowercase + string.ascii_uppercase


def to_base62(raw):
    number = int.from_bytes(raw, "big")
    return "".join(DIGITS[number // 62 ** place % 62] for place in reversed(range(22)))


def from_base62(text):
    return sum(DIGITS.index(digit) * 62 ** place for place, digit in enumerate(reversed(text))).to_bytes(16, "big")
