#pragma once

#include <condition_variable>
#include <mutex>

namespace corvane::airplay {

/// Tells a group of threads to end, and wakes those that sleep on it.
class StopFlag {
public:
    void set() {
        const std::scoped_lock lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }

    bool is_set() const {
        const std::scoped_lock lock(mutex_);
        return set_;
    }

    /// False when the flag cut the sleep short.
    bool sleep_for(std::chrono::nanoseconds duration) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, duration, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

} // namespace corvane::airplay
