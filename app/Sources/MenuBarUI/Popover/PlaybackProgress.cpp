/*
 * Converts between times, clock texts and fractions of a track, bringing input that is out of
 * range back into it.
 */
#include "MenuBarUI/Popover/PlaybackProgress.h"

#include <algorithm>
#include <cmath>

namespace larkmoor {

QString TimeFormat::clock(Duration duration) {
    // Whole seconds, rounded down, and zero for a negative time: 187 s gives "3:07", 3787 s gives
    // "1:03:07".
    const long long seconds = std::max(duration, Duration::zero()) / 1s;
    return seconds < 3600 ? QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60)
                          : QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

double PlaybackProgress::fraction(Duration position, Duration duration) {
    const auto whole = static_cast<double>(duration / 1ms);
    const auto played = static_cast<double>(position / 1ms);
    // Without a positive duration the result is 0, which also avoids dividing by zero.
    return whole > 0 ? std::clamp(played / whole, 0.0, 1.0) : 0;
}

Duration PlaybackProgress::position(double fraction, Duration duration) {
    const auto whole = static_cast<double>(std::max(duration, Duration::zero()) / 1ms);
    return std::chrono::milliseconds(std::llround(std::clamp(fraction, 0.0, 1.0) * whole));
}

} // namespace larkmoor
