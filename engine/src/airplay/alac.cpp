#include "airplay/alac.h"

#include "airplay/controls.h"

#include <fmt/format.h>

namespace corvane::airplay::alac {

std::string AlacError::to_string() const {
    return fmt::format("pcm buffer is {} bytes but {} frames need {}", actual_bytes, frames, frames * frame_bytes);
}

base::Result<base::Bytes, AlacError> encode_frame(base::ByteView pcm, std::size_t frames) {
    if (pcm.size() != frames * frame_bytes) {
        return base::fail(AlacError{frames, pcm.size()});
    }
    // The header says "channel pair, not compressed" in 23 bits, so all that follows sits one bit early.
    base::Bytes frame(pcm.size() + 4);
    frame[0] = 0x20;
    frame[2] = 0x02;
    auto* last = &frame[2];
    const auto put = [&last](std::uint8_t byte) {
        *last++ |= byte >> 7;
        *last = static_cast<std::uint8_t>(byte << 1);
    };
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        put(pcm[i + 1]);
        put(pcm[i]);
    }
    constexpr std::uint8_t end_tag = 0b111'00000;
    put(end_tag);
    return frame;
}

} // namespace corvane::airplay::alac
