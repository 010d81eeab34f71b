/*
 * Carries the audio path's counters as a plain value that can be copied and compared, and derives
 * the fill level from them.
 */
#pragma once

#include "Domain/AudioStreamFormat.h"

#include <optional>

namespace larkmoor {

/// The counters of the ring buffer and the renderer at one moment.
struct AudioPipelineDiagnostics {
    std::optional<AudioStreamFormat> format;
    std::int64_t bufferedFrames = 0;
    std::int64_t bufferCapacityFrames = 0;
    std::int64_t underrunCount = 0;
    std::int64_t overrunCount = 0;
    std::int64_t framesEnqueued = 0;
    std::int64_t flushCount = 0;
    std::int64_t producerStallCount = 0;
    std::int64_t discardedFrames = 0;
    bool isDiscarding = false;
    bool rendererFailed = false;

    double bufferFillFraction() const {
        // An unset capacity gives 0 instead of a division by zero; 12000 frames of 48000 give
        // 0.25.
        return bufferCapacityFrames > 0
                   ? static_cast<double>(bufferedFrames) / static_cast<double>(bufferCapacityFrames)
                   : 0;
    }
    bool operator==(const AudioPipelineDiagnostics&) const = default;
};

} // namespace larkmoor
