/*
 * Converts volume fractions to decibels and gain, and steps them by key press.
 */
#include "Domain/VolumeCurve.h"

#include <algorithm>
#include <cmath>

namespace larkmoor::VolumeCurve {

float clamped(float fraction) {
    return fraction > 0 ? std::min(fraction, 1.0F) : 0;
}

float decibels(float fraction) {
    // Linear in decibels: 0.5 gives -15 dB, and just above 0 nears -30 dB before the drop to mute.
    return fraction > 0 ? (clamped(fraction) - 1) * range : muteDecibels;
}

float amplitude(float fraction) {
    return fraction > 0 ? std::pow(10.0F, decibels(fraction) / 20) : 0;
}

float stepped(float fraction, bool up) {
    const float next = clamped(up ? fraction + keyStep : fraction - keyStep);
    if (next <= keyStep / 2) {
        return 0;
    }
    return next >= 1 - keyStep / 2 ? 1 : next;
}

} // namespace larkmoor::VolumeCurve
