#pragma once

#include "base/async/fiber.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace boost::asio {
class io_context;
}

namespace base {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

/// Hands work to a runtime from any thread. It may outlive the runtime; the work is then dropped.
class Executor {
public:
    void post(std::move_only_function<void()> work) const;
    /// Runs the task there, detached.
    void spawn(Task<> task) const;

private:
    friend class Runtime;
    struct Door;
    std::shared_ptr<Door> door_;
};

/// The event loop of the thread that creates it. Tasks never run in parallel, so what only tasks
/// touch needs no lock; anything that blocks or computes for long goes to `run_blocking`.
/// Destroying the runtime cancels the tasks that are left.
class Runtime {
public:
    enum class Time {
        Real,
        /// Stands still until a test calls `advance`.
        Driven,
    };

    explicit Runtime(Time time = Time::Real);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    /// The calling thread's runtime, which must exist.
    static Runtime& current();

    boost::asio::io_context& io();
    const Executor& executor() const { return executor_; }

    /// Runs the loop until the task has finished.
    template <class T>
    T run(Task<T> task) {
        std::optional<ValueOf<T>> result;
        Fiber::create(detail::run_into(std::move(task), result))->resume();
        while (!result) {
            run_one();
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*result);
        }
    }

    /// Runs whatever is ready, without waiting.
    void settle();
    /// Runs the loop until the condition holds. False if it does not within `limit` of real time.
    [[nodiscard]] bool run_until(const std::function<bool()>& condition, Duration limit = std::chrono::seconds(20));
    /// Moves driven time on, settling at each timer on the way.
    void advance(Duration amount);
    /// Whether some task sleeps until exactly `remaining` from now.
    bool has_timer(Duration remaining) const;

private:
    friend class Fiber;
    friend Instant now();
    friend std::chrono::system_clock::time_point wall_now();
    friend Task<> sleep_until(Instant deadline);
    struct Loop;
    class Sleep;

    void run_one();
    void wake_sleepers();
    void arm_alarm();

    std::unique_ptr<Loop> loop_;
    Executor executor_;
    const Time time_;
    const Instant started_;
    Duration driven_{};
    std::multimap<Instant, Sleep*> sleepers_;
    std::set<std::shared_ptr<Fiber>> fibers_;
    /// From the start of the destructor on, no task's code runs again.
    bool closing_ = false;
};

/// The time of the calling thread's runtime; the real time on a thread that has none.
Instant now();
/// The calendar time, moved on by as much as driven time was.
std::chrono::system_clock::time_point wall_now();

/// Always lets other ready tasks run first, even when the deadline has passed.
Task<> sleep_until(Instant deadline);
/// Counts from the call. A duration too long for the clock never ends.
Task<> sleep_for(Duration duration);
/// Waits until cancelled: an arm of `first_of` that is switched off.
Task<> forever();

} // namespace base
