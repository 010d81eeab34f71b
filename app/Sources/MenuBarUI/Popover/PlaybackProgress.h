#pragma once

#include "Domain/Time.h"

#include <QString>

namespace larkmoor {

namespace TimeFormat {

/// "3:07", or "1:03:07" from one hour on.
QString clock(Duration duration);

} // namespace TimeFormat

/// Between a position and a fraction of the track, in whole milliseconds and never outside the track.
namespace PlaybackProgress {

double fraction(Duration position, Duration duration);
Duration position(double fraction, Duration duration);

} // namespace PlaybackProgress

} // namespace larkmoor
