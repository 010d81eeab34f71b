#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace larkmoor {

/// One wait of one task: what `TaskScope` and `Completion` are made of.
class Suspension : public std::enable_shared_from_this<Suspension> {
public:
    struct Awaiter {
        Suspension& suspension;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> task) const noexcept { suspension.task_ = task; }
        void await_resume() const;
    };

    Awaiter wait() { return {*this}; }
    /// Continues the task on a later turn of the event loop, unless it is cancelled first.
    void resume();
    /// Unwinds the task, if it still waits, before returning.
    void cancel();

private:
    std::coroutine_handle<> task_;
    bool isCancelled_ = false;
};

/// The waits that one owner answers for. Destroying it cancels them.
class SuspensionList {
public:
    SuspensionList() = default;
    SuspensionList(const SuspensionList&) = delete;
    SuspensionList& operator=(const SuspensionList&) = delete;
    ~SuspensionList() { cancelAll(); }

    std::shared_ptr<Suspension> add();
    void resumeAll();
    void cancelAll();

private:
    std::vector<std::weak_ptr<Suspension>> suspensions_;
};

} // namespace larkmoor
