#include "base/async/select.h"

namespace base::detail {
namespace {

/// Runs tasks as fibers of their own. The parent goes on in the same turn in which the last one ends,
/// so nothing can come between a task taking a value and the parent seeing it.
class Group : public std::suspend_always {
public:
    explicit Group(Until until) : until_(until) {}

    void start(Task<> task) {
        if (!stopping_) {
            ++holds_;
            children_.push_back(Fiber::create(std::move(task), [this] { child_ended(); }));
            children_.back()->resume();
        }
    }

    bool await_suspend(std::coroutine_handle<> point) {
        if (--holds_ == 0) {
            return false;
        }
        parent_.park(point, [this] {
            ++holds_;
            cancel_children();
            release();
        });
        return true;
    }

private:
    void child_ended() {
        if (until_ == Until::First) {
            cancel_children();
        }
        release();
    }

    void cancel_children() {
        if (!std::exchange(stopping_, true)) {
            for (const auto& child : children_) {
                child->cancel();
            }
        }
    }

    /// May destroy the group.
    void release() {
        if (--holds_ == 0) {
            parent_.resume();
        }
    }

    const Until until_;
    Fiber& parent_ = Fiber::current();
    std::vector<std::shared_ptr<Fiber>> children_;
    /// One for each child that has not ended, and one until the parent is parked.
    std::size_t holds_ = 1;
    bool stopping_ = false;
};

} // namespace

Task<> run_group(std::vector<Task<>> tasks, Until until) {
    Group group(until);
    for (auto& task : tasks) {
        group.start(std::move(task));
    }
    co_await group;
}

} // namespace base::detail
