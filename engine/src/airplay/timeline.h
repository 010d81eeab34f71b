#pragma once

#include "airplay/controls.h"
#include "airplay/plist.h"
#include "airplay/ptp.h"

namespace corvane::airplay {

/// The place of a packet in the stream. Both counters wrap.
struct Position {
    Position after(std::uint64_t packets) const;
    bool operator==(const Position&) const = default;

    std::uint16_t sequence;
    std::uint32_t rtp_time;
};

constexpr Position stream_start{0, 4 * sample_rate};

/// How far `to` lies after `from`, across the wrap.
constexpr std::int32_t frames_between(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to - from);
}

Duration duration_of(std::int64_t frames);

/// How far audio has been sent, and when the receivers play it.
struct Timeline {
    static constexpr std::chrono::milliseconds start_lead{200};
    static constexpr std::chrono::milliseconds resume_lead{100};

    bool anchored() const { return anchor_time.has_value(); }
    /// The RTP time that is being heard.
    std::uint32_t heard(std::optional<NetworkTime> now) const;
    /// Frames sent but not yet heard; negative once the receivers have run dry.
    std::int32_t ahead(std::optional<NetworkTime> now) const { return frames_between(heard(now), next.rtp_time); }
    /// When the frame is heard, if the receivers are playing.
    std::optional<NetworkTime> time_of(std::uint32_t rtp_time) const;

    /// Notes that the receivers have stopped, and will go on from `rtp_time`.
    void freeze(std::uint32_t rtp_time, Duration next_lead);

    /// The RTP time that is heard at `anchor_time`, or without one, where the next anchor starts.
    std::uint32_t anchor_rtp_time = stream_start.rtp_time;
    std::optional<NetworkTime> anchor_time;
    /// How far in the future the next anchor is set.
    Duration lead = start_lead;
    /// What the slowest receiver's link takes there and back, which its delay would otherwise take out of the lead.
    Duration link_round_trip{};
    Position next = stream_start;
    /// Chunks that have left the queue, sent or dropped.
    std::uint64_t taken = 0;
    /// Where the current track ends, when the next follows without a gap.
    std::optional<Position> track_boundary;
};

/// A timeline that the threads of a stream share.
class SharedTimeline {
public:
    Timeline read() const {
        const std::scoped_lock lock(mutex_);
        return timeline_;
    }

    void update(std::invocable<Timeline&> auto change) {
        const std::scoped_lock lock(mutex_);
        change(timeline_);
    }

private:
    mutable std::mutex mutex_;
    Timeline timeline_;
};

/// The bodies of SETRATEANCHORTIME and FLUSHBUFFERED.
plist::Value start_body(std::uint32_t rtp_time, ClockIdentity clock, NetworkTime time);
plist::Value pause_body();
plist::Value flush_body(Position until);

} // namespace corvane::airplay
