#pragma once

#include "Async/Scheduler.h"

#include <map>
#include <optional>

namespace larkmoor {

/// A clock that moves only when the test says so.
class DrivenClock final : public Scheduler {
public:
    Instant now() const override { return now_; }
    QDateTime wallTime() const override;

    /// Moves on by `duration`, firing each timer at its own moment and settling the event loop in between.
    void advance(Duration duration);

    /// How far off the next timer is, once the event loop has settled.
    std::optional<Duration> nextDelay();

private:
    void schedule(Duration delay, Alarm alarm) override { alarms_.emplace(now_ + delay, std::move(alarm)); }

    Instant now_;
    std::multimap<Instant, Alarm> alarms_;
};

} // namespace larkmoor
