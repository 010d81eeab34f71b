/*
 * Keeps alarms sorted by due time and rings them one at a time, asking for the next only after
 * each has rung, since ringing can schedule or cancel others.
 */
#include "Support/DrivenClock.h"

#include "Support/Waiting.h"

#include <QDateTime>

namespace larkmoor {

QDateTime DrivenClock::wallTime() const {
    const QDateTime start(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    return start.addMSecs(now_.time_since_epoch() / 1ms);
}

void DrivenClock::advance(Duration duration) {
    const Instant end = now_ + duration;
    for (auto delay = nextDelay(); delay && now_ + *delay <= end; delay = nextDelay()) {
        now_ += *delay;
        alarms_.extract(alarms_.begin()).mapped().ring();
    }
    now_ = end;
}

std::optional<Duration> DrivenClock::nextDelay() {
    settle();
    // Otherwise a cancelled alarm would be reported as the next one.
    std::erase_if(alarms_, [](const auto& entry) { return entry.second.isCancelled(); });
    if (alarms_.empty()) {
        return std::nullopt;
    }
    return alarms_.begin()->first - now_;
}

} // namespace larkmoor
