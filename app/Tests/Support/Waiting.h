#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Support/Printing.h"

#include <stdexcept>

namespace larkmoor {

/// Runs the event loop until it has nothing to do right now.
void settle();

/// Runs the event loop until `condition` holds. False if it still does not after a generous while.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition);

/// Runs the event loop until `task` has finished and returns its result. Fails the test if it never does.
template <typename Result>
Result await(Task<Result> task) {
    if (!waitUntil([&] { return task.isReady(); })) {
        throw std::runtime_error("the task did not finish");
    }
    return task.operator co_await().await_resume();
}

/// Collects what a stream delivers.
template <typename Value>
class Recorder {
public:
    explicit Recorder(Stream<Value>& stream)
        : subscription_(stream.subscribe([this](const Value& value) { values_.push_back(value); })) {}
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const std::vector<Value>& values() const { return values_; }

    /// Returns, and forgets, everything sent so far.
    std::vector<Value> take() {
        settle();
        return std::exchange(values_, {});
    }

    [[nodiscard]] bool waitFor(const Value& wanted) {
        return waitUntil([&] { return std::ranges::find(values_, wanted) != values_.end(); });
    }

private:
    std::vector<Value> values_;
    Subscription subscription_;
};

} // namespace larkmoor
