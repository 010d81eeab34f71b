#pragma once

#include "Async/Scheduler.h"

#include <optional>
#include <utility>

namespace larkmoor {

/// Passes on the first level of a burst at once, then at most one per interval, and always the last.
class VolumeThrottle {
public:
    VolumeThrottle(Scheduler& scheduler, Duration interval, std::function<void(float)> send)
        : scheduler_(scheduler), interval_(interval), send_(std::move(send)) {}

    void request(float level) {
        pending_ = level;
        if (!quiet_.isPending()) {
            sendPending();
        }
    }

    /// Forgets a level that has not gone out yet, since a newer one overtook it elsewhere. The pace stays.
    void discard() { pending_.reset(); }

    /// Drops a level that has not gone out yet.
    void cancel() {
        pending_.reset();
        quiet_.cancel();
    }

private:
    void sendPending() {
        if (const auto level = std::exchange(pending_, std::nullopt)) {
            send_(*level);
            quiet_ = scheduler_.after(interval_, [this] { sendPending(); });
        }
    }

    Scheduler& scheduler_;
    const Duration interval_;
    const std::function<void(float)> send_;
    std::optional<float> pending_;
    Timer quiet_;
};

} // namespace larkmoor
