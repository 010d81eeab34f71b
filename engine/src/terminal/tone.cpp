/*
 * Produces the sine wave as packets of 16-bit stereo, from a running phase and packet number. The
 * packet number alone decides where pulses and marks fall, so a change of pitch does not shift
 * them.
 */
#include "terminal/tone.h"

#include "airplay/controls.h"

#include <cmath>
#include <numbers>

namespace corvane {
namespace {

using airplay::packet_frames;
using airplay::sample_rate;

constexpr double full_turn = 2 * std::numbers::pi;
constexpr double amplitude = 9'830.1;
constexpr double lower_pitch = 0.7;

// In packets.
constexpr std::uint64_t first_pulse = 125;
constexpr std::uint64_t pulse_period = 250;
constexpr std::uint64_t pulse_length = 38;

// In frames.
constexpr std::uint64_t mark_period = sample_rate / 4;
constexpr std::uint64_t mark_length = sample_rate / 20;

} // namespace

// Packet 125 starts pulse 0 and packet 375 starts pulse 1.
std::optional<std::uint64_t> Tone::starting_pulse() const {
    if (!pulse_ || packet_ % pulse_period != first_pulse) {
        return std::nullopt;
    }
    return packet_ / pulse_period;
}

base::Bytes Tone::next_packet() {
    if (starting_pulse()) {
        phase_ = 0;
    }
    // Packets 125 to 162 sound and 163 to 374 are silent. The first comparison keeps the unsigned
    // subtraction from wrapping.
    const bool sounding = !pulse_ || (packet_ >= first_pulse && (packet_ - first_pulse) % pulse_period < pulse_length);
    const double step = full_turn * (lowered_ ? pitch_ * lower_pitch : pitch_) / sample_rate;

    base::Bytes pcm;
    pcm.reserve(airplay::packet_bytes);
    // Frames are numbered from the start of the stream, so a mark can run across packets.
    for (auto frame = packet_ * packet_frames; pcm.size() < airplay::packet_bytes; ++frame) {
        // A phase that is not finite gives silence, since converting NaN to an integer is
        // undefined.
        const bool silent = !sounding || (marks_ && frame % mark_period < mark_length) || !std::isfinite(phase_);
        const auto sample = base::le_bytes(static_cast<std::int16_t>(silent ? 0 : std::sin(phase_) * amplitude));
        base::append(pcm, sample, sample);
        phase_ += step;
        if (phase_ > full_turn) {
            phase_ -= full_turn;
        }
    }
    ++packet_;
    return pcm;
}

void Tone::change_pitch() {
    lowered_ = !lowered_;
    phase_ = 0;
}

} // namespace corvane
