#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace castora_connect {

/// Milliseconds since the Unix epoch.
using Timestamp = std::int64_t;

/// Where something that was at `position_ms` at the time `then` has got to. It never runs backwards.
inline std::uint32_t extrapolate(std::int64_t position_ms, Timestamp then, Timestamp now, double speed = 1) {
    const double elapsed = std::max(0.0, static_cast<double>(now) - static_cast<double>(then));
    constexpr double limit = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp(static_cast<double>(position_ms) + elapsed * speed, 0.0, limit));
}

/// The place in the current track, in the form from which clients extrapolate.
struct Playhead {
    Timestamp timestamp = 0;
    std::uint32_t position_ms = 0;
    /// Zero until the track has loaded.
    std::uint32_t duration_ms = 0;
    bool paused = true;
    bool buffering = false;

    bool moving() const { return !paused && !buffering; }

    std::uint32_t position_at(Timestamp now) const {
        return moving() ? extrapolate(position_ms, timestamp, now) : position_ms;
    }
};

} // namespace castora_connect
