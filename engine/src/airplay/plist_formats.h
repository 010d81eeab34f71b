#pragma once

#include "airplay/plist.h"

namespace corvane::airplay::plist {

constexpr std::string_view binary_magic = "bplist00";
constexpr int max_depth = 32;

/// The upper half of an object's first byte in the binary format.
enum class Marker : std::uint8_t {
    Simple = 0x00,
    Whole = 0x10,
    Real = 0x20,
    Date = 0x30,
    Data = 0x40,
    Ascii = 0x50,
    Utf16 = 0x60,
    Identifier = 0x80,
    List = 0xa0,
    Map = 0xd0,
};

/// Lower halves of that byte.
constexpr std::uint8_t simple_false = 8;
constexpr std::uint8_t simple_true = 9;
constexpr std::uint8_t count_follows = 15;

Result<Value> parse_binary(base::ByteView bytes);
Result<Value> parse_xml(std::string_view text);

} // namespace corvane::airplay::plist
