#pragma once

#include "airplay/pump.h"

#include <thread>

namespace corvane::airplay {

/// The audio of one session: a pump and a conductor, each on its own thread. Queries never block and are
/// safe from any thread.
class Stream {
public:
    Stream(SessionContext& session, std::vector<DataLeg> legs, Receivers& receivers, SessionClock clock);
    /// Stops the session, and waits for a command that is under way.
    ~Stream();

    /// Audio that is queued or sent, and not yet heard.
    Duration unplayed() const;
    /// When the frame will be heard. Nothing while the receivers stand still, or once it has passed.
    std::optional<Instant> heard_at(std::uint32_t rtp_time) const;
    /// Whether the frame has been played or flushed.
    bool has_passed(std::uint32_t rtp_time) const;
    std::string summary() const;
    const SessionClock& clock() const { return clock_; }

    /// Notes that the audio queued so far ends a track.
    void mark_track_boundary();

    /// Ends the stream. If it was paused, returns how much audio it had taken and never played.
    Duration kept_for_resume();

private:
    std::uint64_t queued(const Timeline& state) const;
    void stop();

    SessionContext& session_;
    SessionClock clock_;
    SharedTimeline timeline_;
    ReportQueue reports_{16};
    Pump pump_;
    Conductor conductor_;
    std::uint64_t unsent_chunks_ = 0;
    std::jthread pump_thread_;
    std::jthread conductor_thread_;
};

} // namespace corvane::airplay
