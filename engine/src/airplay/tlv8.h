#pragma once

#include "base/bytes.h"

#include <optional>

/// The type-length-value encoding of pairing messages.
namespace corvane::airplay::tlv8 {

enum class Type : std::uint8_t {
    Method = 0,
    Identifier = 1,
    Salt = 2,
    PublicKey = 3,
    Proof = 4,
    EncryptedData = 5,
    State = 6,
    Error = 7,
    Signature = 10,
    Flags = 0x13,
};

struct Item {
    Item(Type kind, base::ByteView bytes) : type(kind), value(base::to_bytes(bytes)) {}
    Item(Type kind, std::uint8_t byte) : type(kind), value{byte} {}

    bool operator==(const Item&) const = default;

    Type type;
    base::Bytes value;
};

using Items = std::vector<Item>;

/// A value longer than 255 bytes goes out in pieces.
base::Bytes encode(const Items& items);
/// Joins all pieces of one type. An item that is cut short ends the message.
Items decode(base::ByteView message);

/// The value of that type, or null.
const base::Bytes* find(const Items& items, Type type);
/// The code of the Error item, if there is one; 0 when it is empty.
std::optional<std::uint8_t> error_code(const Items& items);

} // namespace corvane::airplay::tlv8
