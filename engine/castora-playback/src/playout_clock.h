#pragma once

#include "base/async/runtime.h"

#include <algorithm>

namespace castora_playback {

/// Estimates how much of the audio handed to the sink has not been heard yet, taking it to play in real time.
class PlayoutClock {
public:
    /// No output of ours holds more.
    static constexpr base::Duration longest_backlog = std::chrono::seconds(3);
    /// A shorter silence is not worth telling anyone.
    static constexpr base::Duration tolerance = std::chrono::seconds(1);

    /// The output has thrown away what it held.
    void flushed(base::Instant now) { dry_at_ = std::min(dry_at_, paused_at_.value_or(now)); }

    void pause(base::Instant now) { paused_at_ = paused_at_.value_or(now); }
    /// Also for the start of a track, whose position is reported afresh.
    void resume(base::Instant now) {
        dry_at_ = now + backlog(now);
        paused_at_.reset();
    }

    /// The sink has taken the first audio of what it was last told to play. None of that can have sounded before,
    /// however long it took to come, as after a seek on a slow link. False when it came so late that the output had
    /// fallen silent.
    bool begin(base::Instant now) {
        const base::Instant at = paused_at_.value_or(now);
        const bool in_time = dry_at_ + tolerance >= at;
        dry_at_ = std::max(dry_at_, at);
        return in_time;
    }

    /// More audio has gone to the sink. False when it came so late that the output had fallen silent.
    bool hand_over(base::Instant now, base::Duration audio) {
        dry_at_ = std::min(dry_at_ + audio, now + longest_backlog);
        if (dry_at_ + tolerance >= now) {
            return true;
        }
        dry_at_ = now;
        return false;
    }

    base::Duration backlog(base::Instant now) const {
        return std::max(dry_at_ - paused_at_.value_or(now), base::Duration::zero());
    }

private:
    base::Instant dry_at_;
    std::optional<base::Instant> paused_at_;
};

} // namespace castora_playback
