#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace larkmoor {

/// A thread that sleeps until it is woken, then runs its work once for all the wake-ups so far.
class PumpThread {
public:
    explicit PumpThread(std::function<void()> work);
    ~PumpThread();

    /// A function that wakes the thread. It is safe from any thread, never waits for the work, and may outlive us.
    std::function<void()> waker() const;

private:
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        bool isWoken = false;
        bool isStopped = false;

        void raise(bool Signal::* flag);
        /// False once stopped.
        bool wait();
    };

    const std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    std::jthread thread_;
};

} // namespace larkmoor
