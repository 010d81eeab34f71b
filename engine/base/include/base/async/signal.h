#pragma once

#include "base/async/notifier.h"

#include <atomic>
#include <memory>

namespace base {

/// A notification with one permit: given while nobody waits, it completes the next wait at once.
/// Copies share the permit.
class Signal {
public:
    /// Safe from any thread.
    void notify() const {
        state_->permit = true;
        state_->changed.notify_all();
    }

    /// A cancelled wait leaves the permit.
    Task<> wait() const { return take(state_); }

private:
    struct State {
        std::atomic<bool> permit = false;
        Notifier changed;
    };

    static Task<> take(std::shared_ptr<State> state) {
        co_await state->changed.wait_until([&] { return state->permit.exchange(false); });
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace base
