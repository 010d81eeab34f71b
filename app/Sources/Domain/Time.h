#pragma once

#include <chrono>

namespace larkmoor {

using namespace std::chrono_literals;

using Duration = std::chrono::nanoseconds;
/// A moment on the clock that never jumps.
using Instant = std::chrono::steady_clock::time_point;

} // namespace larkmoor
