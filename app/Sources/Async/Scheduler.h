#pragma once

#include "Domain/Time.h"

#include <functional>
#include <memory>

class QDateTime;

namespace larkmoor {

/// Work that is due later. Cancelling, replacing or destroying the timer calls it off.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    Timer(Timer&&) = default;
    Timer& operator=(Timer&&) = default;

    void cancel() { work_.reset(); }
    /// False from the moment the work starts.
    bool isPending() const { return work_ && *work_; }

private:
    friend class Scheduler;
    std::shared_ptr<std::function<void()>> work_;
};

/// The time, and work to be done later. Whatever waits is handed one, so that tests can drive it.
/// For the event loop's thread only.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    /// The real clocks and the event loop's timers.
    static Scheduler& system();

    virtual Instant now() const = 0;
    /// The date and time of day, for what the user is shown.
    virtual QDateTime wallTime() const = 0;

    /// Runs `work` once, on the event loop, after `delay`: never inside this call.
    Timer after(Duration delay, std::function<void()> work);

protected:
    /// The scheduler's end of a `Timer`.
    struct Alarm {
        std::weak_ptr<std::function<void()>> work;

        bool isCancelled() const { return work.expired(); }
        void ring() const;
    };

    virtual void schedule(Duration delay, Alarm alarm) = 0;
};

} // namespace larkmoor
