#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora_playback {

/// Everything the player produces has this rate and is stereo.
constexpr std::uint32_t sample_rate = 44'100;
constexpr std::size_t channel_count = 2;

/// Decoded audio: interleaved frames, full scale at ±1.
struct AudioPacket {
    std::vector<double> samples;

    std::size_t frames() const { return samples.size() / channel_count; }
};

constexpr std::uint64_t frames_in(std::uint32_t milliseconds) {
    return std::uint64_t{milliseconds} * sample_rate / 1000;
}

/// Rounded, so that it undoes `frames_in`.
constexpr std::uint32_t milliseconds_in(std::uint64_t frames) {
    return static_cast<std::uint32_t>((frames * 1000 + sample_rate / 2) / sample_rate);
}

} // namespace castora_playback
