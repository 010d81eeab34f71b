/*
 * Stamps each block of PCM with the time at which the previous one ends. The time is the start of
 * the current format plus the frames counted since, so a change of format has to fold the old
 * count into that start.
 */
#include "AudioPipeline/SampleBufferFactory.h"

#include <utility>

namespace larkmoor {
namespace {

bool isPlayable(const AudioStreamFormat& format) {
    return AudioStreamFormat::isPlausibleChannelCount(format.channelCount) &&
           AudioStreamFormat::isPlausibleSampleRate(format.sampleRate);
}

} // namespace

std::expected<SampleBufferFactory, SampleBufferFactory::FactoryError>
SampleBufferFactory::make(const AudioStreamFormat& format) {
    if (!isPlayable(format)) {
        return std::unexpected(FactoryError::FormatDescriptionFailed{});
    }
    return SampleBufferFactory(format);
}

std::expected<bool, SampleBufferFactory::FactoryError>
SampleBufferFactory::changeFormat(const AudioStreamFormat& format) {
    if (format == format_) {
        return false;
    }
    if (!isPlayable(format)) {
        return std::unexpected(FactoryError::FormatDescriptionFailed{});
    }
    // Must come first, while the old format and its count still belong together: 48000 frames at
    // 48 kHz move the start on by one second.
    formatStart_ = nextPresentationTime();
    framesInFormat_ = 0;
    format_ = format;
    return true;
}

std::expected<SampleBuffer, SampleBufferFactory::FactoryError>
SampleBufferFactory::makeSampleBuffer(std::vector<std::byte> payload) {
    if (payload.empty() || std::ssize(payload) % format_.bytesPerFrame() != 0) {
        return std::unexpected(FactoryError::PayloadNotFrameAligned{std::ssize(payload), format_.bytesPerFrame()});
    }
    // Taken before the payload is moved from.
    const std::int64_t frameCount = format_.frameCount(std::ssize(payload));
    // Reads the time before the count grows, so the buffer gets its start and not its end.
    SampleBuffer buffer{std::move(payload), frameCount, nextPresentationTime()};
    framesInFormat_ += frameCount;
    return buffer;
}

// Only the time returns to zero; the format stays.
void SampleBufferFactory::resetTimeline() {
    formatStart_ = {};
    framesInFormat_ = 0;
}

QString SampleBufferFactory::FactoryError::description() const {
    return is<PayloadNotFrameAligned>() ? "Received audio data that is not a whole number of frames."
                                        : "Could not prepare audio for playback.";
}

} // namespace larkmoor
