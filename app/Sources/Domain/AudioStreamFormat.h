#pragma once

#include "Domain/Time.h"

#include <cstdint>

namespace larkmoor {

/// The shape of a PCM stream.
struct AudioStreamFormat {
    enum class SampleFormat { int16Interleaved, float32Interleaved };

    SampleFormat sampleFormat = SampleFormat::int16Interleaved;
    double sampleRate = 0;
    int channelCount = 0;

    /// What the engine sends unless it announces otherwise.
    static const AudioStreamFormat castoraDefault;

    // The bounds of what the engine is believed to send.
    static constexpr bool isPlausibleSampleRate(double rate) { return rate >= 8'000 && rate <= 192'000; }
    static constexpr bool isPlausibleChannelCount(int count) { return count >= 1 && count <= 8; }

    constexpr int bytesPerSample() const { return sampleFormat == SampleFormat::int16Interleaved ? 2 : 4; }
    constexpr int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    /// Whole frames only.
    constexpr std::int64_t frameCount(std::int64_t byteCount) const { return byteCount / bytesPerFrame(); }
    constexpr Duration duration(std::int64_t frameCount) const {
        return std::chrono::round<Duration>(
            std::chrono::duration<double>(static_cast<double>(frameCount) / sampleRate));
    }

    bool operator==(const AudioStreamFormat&) const = default;
};

inline constexpr AudioStreamFormat AudioStreamFormat::castoraDefault{SampleFormat::int16Interleaved, 44'100, 2};

} // namespace larkmoor
