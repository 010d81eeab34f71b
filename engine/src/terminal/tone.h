#pragma once

#include "base/bytes.h"

#include <optional>

namespace corvane {

/// The probe's sine wave, one AirPlay packet at a time.
class Tone {
public:
    /// With `pulse` it sounds for 0.3 s of every 2 s. With `marks` every 250 ms start with 50 ms of silence.
    Tone(double pitch, bool pulse, bool marks) : pitch_(pitch), pulse_(pulse), marks_(marks) {}

    /// The number of the pulse that the next packet starts, if it starts one.
    std::optional<std::uint64_t> starting_pulse() const;
    base::Bytes next_packet();
    /// Goes on a fifth lower, or back at the first pitch.
    void change_pitch();

private:
    double pitch_;
    bool pulse_;
    bool marks_;
    bool lowered_ = false;
    double phase_ = 0;
    std::uint64_t packet_ = 0;
};

} // namespace corvane
