#pragma once

#include "base/bytes.h"

#include <optional>

namespace castora_core {

/// The command byte of an access-point packet. Other values can arrive too.
enum class PacketType : std::uint8_t {
    SecretBlock = 0x02,
    Ping = 0x04,
    StreamChunk = 0x08,
    StreamChunkRes = 0x09,
    ChannelError = 0x0a,
    ChannelAbort = 0x0b,
    RequestKey = 0x0c,
    AesKey = 0x0d,
    AesKeyError = 0x0e,
    Unknown0x0f = 0x0f,
    Unknown0x10 = 0x10,
    Image = 0x19,
    CountryCode = 0x1b,
    UnknownDataAllZeros = 0x1f,
    Pong = 0x49,
    PongAck = 0x4a,
    Pause = 0x4b,
    Unknown0x4f = 0x4f,
    ProductInfo = 0x50,
    LegacyWelcome = 0x69,
    PreferredLocale = 0x74,
    LicenseVersion = 0x76,
    TrackEndedTime = 0x82,
    Login = 0xab,
    APWelcome = 0xac,
    AuthFailure = 0xad,
    MercuryReq = 0xb2,
    MercurySub = 0xb3,
    MercuryUnsub = 0xb4,
    MercuryEvent = 0xb5,
    Unknown0xb6 = 0xb6,
};

/// The enumerator's name, if the byte has one.
std::optional<std::string_view> name_of(PacketType type);

struct Packet {
    PacketType type;
    base::Bytes payload;

    bool operator==(const Packet&) const = default;
};

} // namespace castora_core
