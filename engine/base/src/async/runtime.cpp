/*
 * Drives fibers on one thread with an event loop and a clock that is either real or moved by hand.
 * Sleepers stand in a map ordered by deadline; the loop's alarm or `advance` calls
 * `wake_sleepers`, which posts the resumption of those that are due. Other threads hand in work
 * through `Executor::post`, whose shared door outlives the loop. The destructor cancels the fibers
 * first, then shuts the door, and destroys the loop last.
 */
#include "base/async/runtime.h"

#include "base/log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mutex>

namespace base {
namespace {

using namespace std::chrono_literals;

thread_local Runtime* thread_runtime = nullptr;

struct Forever : std::suspend_always {
    void await_suspend(std::coroutine_handle<> point) const { Fiber::current().park(point); }
};

} // namespace

struct Executor::Door {
    std::mutex mutex;
    boost::asio::io_context* io = nullptr;
};

void Executor::post(std::move_only_function<void()> work) const {
    const std::scoped_lock lock(door_->mutex);
    // Posting under the lock keeps the loop from being destroyed meanwhile. Once the runtime is
    // gone, work is dropped without notice.
    if (door_->io) {
        boost::asio::post(*door_->io, std::move(work));
    }
}

void Executor::spawn(Task<> task) const {
    post([task = std::move(task)]() mutable { Fiber::create(std::move(task))->resume(); });
}

struct Runtime::Loop {
    boost::asio::io_context io{1};
    // Keeps `run_one` blocking when nothing is queued; without it the loop would count as finished
    // and stop.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
    boost::asio::steady_timer alarm{io};
    Instant alarm_due = Instant::max();
};

class Runtime::Sleep : public std::suspend_always {
public:
    Sleep(Runtime& runtime, Instant deadline) : runtime_(runtime), entry_(runtime.sleepers_.emplace(deadline, this)) {}
    Sleep(const Sleep&) = delete;
    ~Sleep() {
        if (entry_) {
            runtime_.sleepers_.erase(*entry_);
        }
    }

    void await_suspend(std::coroutine_handle<> point) {
        fiber_.park(point);
        // Wakes this sleeper too if its deadline has already passed, and otherwise sees that the
        // alarm is early enough for it.
        runtime_.wake_sleepers();
    }

    void wake() {
        runtime_.sleepers_.erase(*std::exchange(entry_, std::nullopt));
        fiber_.wake();
    }

private:
    Runtime& runtime_;
    Fiber& fiber_ = Fiber::current();
    std::optional<std::multimap<Instant, Sleep*>::iterator> entry_;
};

Runtime::Runtime(Time time) : loop_(std::make_unique<Loop>()), time_(time), started_(std::chrono::steady_clock::now()) {
    if (std::exchange(thread_runtime, this)) {
        panic("a thread can have only one runtime");
    }
    executor_.door_ = std::make_shared<Executor::Door>();
    executor_.door_->io = &loop_->io;
}

Runtime::~Runtime() {
    closing_ = true;
    // Destructors of cancelled tasks may spawn more.
    const bool drained = run_until([this] {
        // Goes over a copy, because cancelling a fiber can erase it from `fibers_`.
        for (const auto& fiber : auto(fibers_)) {
            fiber->cancel();
        }
        return fibers_.empty();
    });
    if (!drained) {
        panic("a task could not be cancelled");
    }
    {
        const std::scoped_lock lock(executor_.door_->mutex);
        executor_.door_->io = nullptr;
    }
    loop_.reset();
    thread_runtime = nullptr;
}

Runtime& Runtime::current() {
    if (!thread_runtime) {
        panic("this thread has no runtime");
    }
    return *thread_runtime;
}

boost::asio::io_context& Runtime::io() {
    return loop_->io;
}

void Runtime::run_one() {
    loop_->io.run_one();
}

void Runtime::settle() {
    loop_->io.poll();
}

// The limit is measured in real time, even when the clock is driven.
bool Runtime::run_until(const std::function<bool()>& condition, Duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (settle(); !condition(); settle()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Short turns, because another thread may make the condition true without waking the loop.
        loop_->io.run_one_for(2ms);
    }
    return true;
}

void Runtime::advance(Duration amount) {
    settle();
    const Instant target = now() + amount;
    // Stops at each deadline in turn. With sleepers due in 1 s and 3 s, `advance(5s)` lets the
    // first see 1 s and the second 3 s, and a new sleep of 1 s begun by the first ends at 2 s
    // within the same call.
    while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
        driven_ = sleepers_.begin()->first - started_;
        wake_sleepers();
        settle();
    }
    driven_ = target - started_;
}

bool Runtime::has_timer(Duration remaining) const {
    return sleepers_.contains(now() + remaining);
}

void Runtime::wake_sleepers() {
    const Instant present = now();
    while (!sleepers_.empty() && sleepers_.begin()->first <= present) {
        // `wake` removes the entry from the map, which is what ends this loop.
        sleepers_.begin()->second->wake();
    }
    arm_alarm();
}

void Runtime::arm_alarm() {
    // An alarm that is set early enough stays. If it is set for 10 s, a sleeper due in 3 s moves
    // it, and the old wait ends with an error that the handler ignores. When it fires,
    // `wake_sleepers` sets it for 10 s again.
    if (time_ == Time::Driven || sleepers_.empty() || sleepers_.begin()->first >= loop_->alarm_due) {
        return;
    }
    loop_->alarm_due = sleepers_.begin()->first;
    loop_->alarm.expires_at(loop_->alarm_due);
    loop_->alarm.async_wait([this](boost::system::error_code error) {
        if (!error) {
            loop_->alarm_due = Instant::max();
            wake_sleepers();
        }
    });
}

Instant now() {
    const bool driven = thread_runtime && thread_runtime->time_ == Runtime::Time::Driven;
    return driven ? thread_runtime->started_ + thread_runtime->driven_ : std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point wall_now() {
    return std::chrono::system_clock::now() + (thread_runtime ? thread_runtime->driven_ : Duration{});
}

Task<> sleep_until(Instant deadline) {
    co_await Runtime::Sleep(Runtime::current(), deadline);
}

Task<> sleep_for(Duration duration) {
    // The time is read at the call, not when the task is awaited. A duration that would go past
    // `Instant::max()` becomes an endless sleep instead of overflowing.
    const Instant present = now();
    return duration < Instant::max() - present ? sleep_until(present + duration) : forever();
}

Task<> forever() {
    co_await Forever();
}

} // namespace base
