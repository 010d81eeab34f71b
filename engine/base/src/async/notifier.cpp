/*
 * Suspends a fiber until a condition holds, testing it again after a notification. `wait_until`
 * lists a listener, and `notify_all` wakes its fiber if parked, or else leaves a mark that makes
 * the next wait return at once. The notifier's mutex guards the list and the listeners' state, but
 * the condition runs without it.
 */
#include "base/async/notifier.h"

#include "base/async/fiber.h"

namespace base {

/// Registered before the condition is tested, so that no notification slips in between.
class Notifier::Listener : public std::suspend_always {
public:
    explicit Listener(Notifier& notifier) : notifier_(notifier) {
        const std::scoped_lock lock(notifier_.mutex_);
        notifier_.listeners_.push_back(this);
    }
    Listener(const Listener&) = delete;
    ~Listener() {
        const std::scoped_lock lock(notifier_.mutex_);
        std::erase(notifier_.listeners_, this);
    }

    bool await_suspend(std::coroutine_handle<> point) {
        const std::scoped_lock lock(notifier_.mutex_);
        if (std::exchange(notified_, false)) {
            return false;
        }
        parked_ = &Fiber::current();
        parked_->park(point);
        return true;
    }

    /// Called with the notifier's mutex held.
    void notify() {
        if (parked_) {
            // Cleared, so that a second notification before the fiber runs leaves the mark instead
            // of posting another resume.
            std::exchange(parked_, nullptr)->wake();
        } else {
            notified_ = true;
        }
    }

private:
    Notifier& notifier_;
    Fiber* parked_ = nullptr;
    bool notified_ = false;
};

Task<> Notifier::wait_until(std::function<bool()> condition) {
    Listener listener(*this);
    while (!condition()) {
        co_await listener;
    }
}

void Notifier::notify_all() {
    const std::scoped_lock lock(mutex_);
    for (auto* listener : listeners_) {
        listener->notify();
    }
}

} // namespace base
