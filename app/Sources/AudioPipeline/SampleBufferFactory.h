#pragma once

#include "Domain/AudioStreamFormat.h"
#include "Domain/OneOf.h"

#include <QString>

#include <cstddef>
#include <expected>
#include <vector>

namespace larkmoor {

/// Whole frames of interleaved little-endian PCM, and their place on the timeline.
struct SampleBuffer {
    std::vector<std::byte> bytes;
    std::int64_t frameCount = 0;
    Duration presentationTime{};
};

struct FactoryErrorCases {
    struct FormatDescriptionFailed {};
    struct PayloadNotFrameAligned {
        std::int64_t bytes;
        int bytesPerFrame;
        bool operator==(const PayloadNotFrameAligned&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, FormatDescriptionFailed, PayloadNotFrameAligned>;
};

/// Checks blocks of PCM against the stream's format and lays them end to end on one timeline. Not thread-safe.
class SampleBufferFactory {
public:
    struct FactoryError : FactoryErrorCases, FactoryErrorCases::Base<FactoryError> {
        using OneOf::OneOf;

        QString description() const;
    };

    /// Refuses a format that no output could play.
    static std::expected<SampleBufferFactory, FactoryError> make(const AudioStreamFormat& format);

    const AudioStreamFormat& format() const { return format_; }
    /// Returns whether the format changed. The timeline runs on.
    std::expected<bool, FactoryError> changeFormat(const AudioStreamFormat& format);
    /// A failure leaves the timeline alone.
    std::expected<SampleBuffer, FactoryError> makeSampleBuffer(std::vector<std::byte> payload);

    Duration nextPresentationTime() const { return formatStart_ + format_.duration(framesInFormat_); }
    double elapsedSeconds() const { return std::chrono::duration<double>(nextPresentationTime()).count(); }
    void resetTimeline();

private:
    explicit SampleBufferFactory(const AudioStreamFormat& format) : format_(format) {}

    AudioStreamFormat format_;
    // Counted in frames, so that rounding does not add up.
    Duration formatStart_{};
    std::int64_t framesInFormat_ = 0;
};

} // namespace larkmoor
