#pragma once

#include "castora_core/error.h"
#include "castora_core/packet.h"
#include "connection/shannon.h"

namespace castora_core {

/// Frames packets: the command, a 16-bit length and the payload, all enciphered, then a four-byte MAC.
/// Each direction has its own key and counts its frames for the nonce.
class ApCodec {
public:
    ApCodec(base::ByteView send_key, base::ByteView receive_key) : encoder_(send_key), decoder_(receive_key) {}

    /// Refuses a payload that the length cannot express.
    Result<base::Bytes> encode(const Packet& packet);
    /// Takes the next frame off the front of the buffer; nothing while it is incomplete.
    /// After an error the stream cannot be trusted.
    Result<std::optional<Packet>> decode(base::Bytes& buffer);

private:
    Shannon encoder_;
    Shannon decoder_;
    std::uint32_t encode_nonce_ = 0;
    std::uint32_t decode_nonce_ = 0;
    /// Whether the header at the front of the buffer has been deciphered in place.
    bool awaiting_payload_ = false;
};

} // namespace castora_core
