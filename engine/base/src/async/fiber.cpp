#include "base/async/fiber.h"

#include "base/async/runtime.h"

namespace base {
namespace {

thread_local Fiber* running_fiber = nullptr;

} // namespace

Fiber::Fiber(Task<> body, std::function<void()> on_end)
    : runtime_(Runtime::current()), body_(std::move(body)), point_(body_->frame_), on_end_(std::move(on_end)) {}

std::shared_ptr<Fiber> Fiber::create(Task<> body, std::function<void()> on_end) {
    std::shared_ptr<Fiber> fiber(new Fiber(std::move(body), std::move(on_end)));
    fiber->runtime_.fibers_.insert(fiber);
    return fiber;
}

Fiber& Fiber::current() {
    return *running_fiber;
}

void Fiber::park(std::coroutine_handle<> point, std::function<void()> interrupt) {
    point_ = point;
    interrupt_ = std::move(interrupt);
}

void Fiber::resume() {
    if (ended_) {
        return;
    }
    interrupt_ = nullptr;
    // A closing runtime cancels fibers in no particular order: the arms of a wait may end before the waiter, which
    // must not then go on as if one of them had finished.
    cancelled_ = cancelled_ || runtime_.closing_;
    if (!cancelled_) {
        Fiber* const outer = std::exchange(running_fiber, this);
        running_ = true;
        point_.resume();
        running_ = false;
        running_fiber = outer;
    }
    if (cancelled_ || body_->frame_.done()) {
        stop();
    }
}

void Fiber::wake() {
    runtime_.executor().post([self = shared_from_this()] { self->resume(); });
}

void Fiber::cancel() {
    // A running fiber stops at its next wait.
    if (!std::exchange(cancelled_, true) && !ended_ && !running_) {
        stop();
    }
}

void Fiber::stop() {
    const auto self = shared_from_this();
    if (const auto interrupt = std::exchange(interrupt_, nullptr)) {
        interrupt();
        return;
    }
    ended_ = true;
    body_.reset();
    runtime_.fibers_.erase(self);
    if (on_end_) {
        on_end_();
    }
}

} // namespace base
