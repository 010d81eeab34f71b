#include "connection/codec.h"

#include "base/crypto.h"

namespace castora_core {
namespace {

constexpr std::size_t header_size = 3;
using Mac = base::ByteArray<4>;

} // namespace

Result<base::Bytes> ApCodec::encode(const Packet& packet) {
    if (!std::in_range<std::uint16_t>(packet.payload.size())) {
        return fail(Error::invalid_argument("payload is too long for a frame"));
    }
    auto frame = base::concat(base::be_bytes(std::to_underlying(packet.type)),
                              base::be_bytes<std::uint16_t>(packet.payload.size()), packet.payload);
    encoder_.nonce(base::be_bytes(encode_nonce_++));
    encoder_.encrypt(frame);
    Mac mac;
    encoder_.finish(mac);
    base::append(frame, mac);
    return frame;
}

Result<std::optional<Packet>> ApCodec::decode(base::Bytes& buffer) {
    if (buffer.size() < header_size) {
        return std::nullopt;
    }
    if (!std::exchange(awaiting_payload_, true)) {
        decoder_.nonce(base::be_bytes(decode_nonce_++));
        decoder_.decrypt(std::span(buffer).first(header_size));
    }
    base::ByteReader reader(buffer);
    const PacketType type{TRY(reader.be<std::uint8_t>())};
    const auto size = TRY(reader.be<std::uint16_t>());
    if (reader.rest().size() < size + sizeof(Mac)) {
        return std::nullopt;
    }
    Packet packet{type, base::to_bytes(TRY(reader.take(size)))};
    const auto claimed = TRY(reader.array<sizeof(Mac)>());
    buffer.erase(buffer.begin(), buffer.end() - std::ssize(reader.rest()));
    awaiting_payload_ = false;

    decoder_.decrypt(packet.payload);
    Mac mac;
    decoder_.finish(mac);
    if (!base::equal_in_constant_time(mac, claimed)) {
        return fail(Error::unknown("MAC mismatch"));
    }
    return packet;
}

} // namespace castora_core
