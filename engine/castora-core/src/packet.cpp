#include "castora_core/packet.h"

namespace castora_core {

std::optional<std::string_view> name_of(PacketType type) {
    switch (type) {
    case PacketType::SecretBlock: return "SecretBlock";
    case PacketType::Ping: return "Ping";
    case PacketType::StreamChunk: return "StreamChunk";
    case PacketType::StreamChunkRes: return "StreamChunkRes";
    case PacketType::ChannelError: return "ChannelError";
    case PacketType::ChannelAbort: return "ChannelAbort";
    case PacketType::RequestKey: return "RequestKey";
    case PacketType::AesKey: return "AesKey";
    case PacketType::AesKeyError: return "AesKeyError";
    case PacketType::Unknown0x0f: return "Unknown0x0f";
    case PacketType::Unknown0x10: return "Unknown0x10";
    case PacketType::Image: return "Image";
    case PacketType::CountryCode: return "CountryCode";
    case PacketType::UnknownDataAllZeros: return "UnknownDataAllZeros";
    case PacketType::Pong: return "Pong";
    case PacketType::PongAck: return "PongAck";
    case PacketType::Pause: return "Pause";
    case PacketType::Unknown0x4f: return "Unknown0x4f";
    case PacketType::ProductInfo: return "ProductInfo";
    case PacketType::LegacyWelcome: return "LegacyWelcome";
    case PacketType::PreferredLocale: return "PreferredLocale";
    case PacketType::LicenseVersion: return "LicenseVersion";
    case PacketType::TrackEndedTime: return "TrackEndedTime";
    case PacketType::Login: return "Login";
    case PacketType::APWelcome: return "APWelcome";
    case PacketType::AuthFailure: return "AuthFailure";
    case PacketType::MercuryReq: return "MercuryReq";
    case PacketType::MercurySub: return "MercurySub";
    case PacketType::MercuryUnsub: return "MercuryUnsub";
    case PacketType::MercuryEvent: return "MercuryEvent";
    case PacketType::Unknown0xb6: return "Unknown0xb6";
    }
    return std::nullopt;
}

} // namespace castora_core
