#pragma once

#include "base/async/fiber.h"
#include "base/async/notifier.h"

namespace base {

/// Owns a task that runs by itself, and cancels it when destroyed or assigned to. A cancelled task
/// never runs again, so it may refer to the object that holds its handle. One that cancels itself runs
/// on until its next wait. For the runtime's thread.
template <class T = void>
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(Task<T> task) : state_(std::make_shared<State>()) {
        const auto fiber = Fiber::create(run(std::move(task), state_));
        fiber->wake();
        fiber_ = fiber;
    }
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle other) noexcept {
        std::swap(fiber_, other.fiber_);
        std::swap(state_, other.state_);
        return *this;
    }
    ~TaskHandle() {
        if (const auto fiber = fiber_.lock()) {
            fiber->cancel();
        }
    }

    bool running() const { return state_ && !state_->result; }
    bool finished() const { return state_ && state_->result; }

    /// Waits for the task and takes its result. Cancelling the wait leaves the task running;
    /// the wait for a task that is cancelled never ends.
    Task<T> join() const { return wait(state_); }

    /// Lets the task run on to its end without an owner.
    void detach() { fiber_.reset(); }

private:
    struct State {
        std::optional<ValueOf<T>> result;
        Notifier changed;
    };

    static Task<> run(Task<T> task, std::shared_ptr<State> state) {
        co_await detail::run_into(std::move(task), state->result);
        state->changed.notify_all();
    }

    static Task<T> wait(std::shared_ptr<State> state) {
        co_await state->changed.wait_until([&] { return state->result.has_value(); });
        if constexpr (!std::is_void_v<T>) {
            co_return std::move(*state->result);
        }
    }

    std::weak_ptr<Fiber> fiber_;
    std::shared_ptr<State> state_;
};

/// Starts the task on the calling thread's runtime, at the loop's next turn.
template <class T>
TaskHandle<T> spawn(Task<T> task) {
    return TaskHandle<T>(std::move(task));
}

} // namespace base
