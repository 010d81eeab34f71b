#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace castora_playback {

/// A sink's sample format. `S24` is 24 bits in a 32-bit word, `S24_3` the same packed in three bytes.
enum class AudioFormat : std::uint8_t { F64, F32, S32, S24, S24_3, S16 };

/// Turns samples into integers: scaled, rounded to nearest and clipped, without dither.
class Converter {
public:
    std::vector<std::int32_t> f64_to_s32(std::span<const double> samples) const;
    std::vector<std::int32_t> f64_to_s24(std::span<const double> samples) const;
    /// Least significant byte first.
    std::vector<std::array<std::uint8_t, 3>> f64_to_s24_3(std::span<const double> samples) const;
    std::vector<std::int16_t> f64_to_s16(std::span<const double> samples) const;
    /// The same into `into`, which holds as many samples: a sink that keeps one buffer allocates nothing per packet.
    void f64_to_s16(std::span<const double> samples, std::span<std::int16_t> into) const;
};

} // namespace castora_playback
