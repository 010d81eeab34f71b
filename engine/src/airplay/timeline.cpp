/*
 * Converts between RTP frames, which wrap at 32 bits, and network time in nanoseconds, and builds
 * the command bodies that carry both. Products are taken in 128 bits, since frames or nanoseconds
 * times a rate outgrow 64 bits within days.
 */
#include "airplay/timeline.h"

namespace corvane::airplay {
namespace {

using Wide = __int128;

constexpr std::int64_t second = std::nano::den;

} // namespace

Position Position::after(std::uint64_t packets) const {
    // Narrowing drops the high bits, which is just how the counters wrap.
    return {static_cast<std::uint16_t>(sequence + packets),
            static_cast<std::uint32_t>(rtp_time + packets * packet_frames)};
}

Duration duration_of(std::int64_t frames) {
    return Duration(static_cast<Duration::rep>(Wide{frames} * second / sample_rate));
}

std::uint32_t Timeline::heard(std::optional<NetworkTime> now) const {
    if (!anchor_time || !now || *now <= *anchor_time) {
        return anchor_rtp_time;
    }
    // Only the low 32 bits of the frame count matter, because the RTP time wraps alike.
    return anchor_rtp_time + static_cast<std::uint32_t>(Wide{*now - *anchor_time} * sample_rate / second);
}

std::optional<NetworkTime> Timeline::time_of(std::uint32_t rtp_time) const {
    NetworkTime time = 0;
    if (!anchor_time ||
        __builtin_add_overflow(*anchor_time, duration_of(frames_between(anchor_rtp_time, rtp_time)).count(), &time)) {
        return std::nullopt;
    }
    return time;
}

void Timeline::freeze(std::uint32_t rtp_time, Duration next_lead) {
    // Without an anchor heard() returns `rtp_time` until the next start.
    anchor_time.reset();
    anchor_rtp_time = rtp_time;
    lead = next_lead;
}

plist::Value start_body(std::uint32_t rtp_time, ClockIdentity clock, NetworkTime time) {
    return plist::Dictionary{
        {"rate", 1},
        {"rtpTime", rtp_time},
        {"networkTimeTimelineID", clock},
        {"networkTimeSecs", time / second},
        {"networkTimeFrac", (Wide{time % second} << 64) / second},
        {"networkTimeFlags", 0},
    };
}

plist::Value pause_body() {
    return plist::Dictionary{{"rate", 0}};
}

plist::Value flush_body(Position until) {
    return plist::Dictionary{{"flushUntilSeq", until.sequence}, {"flushUntilTS", until.rtp_time}};
}

} // namespace corvane::airplay
