#pragma once

#include "base/async/task.h"

#include <functional>
#include <memory>

namespace base {

class Runtime;

/// One chain of tasks awaiting each other: the unit that is woken and cancelled. Only the waiting
/// primitives deal with it, on the runtime's thread. The runtime keeps it until it ends.
class Fiber : public std::enable_shared_from_this<Fiber> {
public:
    /// Not started until `resume`. `on_end` runs once its tasks are destroyed, finished or not.
    static std::shared_ptr<Fiber> create(Task<> body, std::function<void()> on_end = {});
    /// The one whose code is running.
    static Fiber& current();

    /// Notes where the fiber waits. Without `interrupt`, cancelling destroys it on the spot. With it,
    /// something still uses the fiber's memory: `interrupt` asks that to finish, and the `resume`
    /// that follows destroys the fiber.
    void park(std::coroutine_handle<> point, std::function<void()> interrupt = {});
    void resume();
    /// Has the loop call `resume`. Safe from any thread while the fiber is parked.
    void wake();
    void cancel();

private:
    Fiber(Task<> body, std::function<void()> on_end);
    void stop();

    Runtime& runtime_;
    std::optional<Task<>> body_;
    std::coroutine_handle<> point_;
    std::function<void()> interrupt_;
    std::function<void()> on_end_;
    bool running_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
};

} // namespace base
