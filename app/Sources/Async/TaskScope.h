#pragma once

#include "Async/Scheduler.h"
#include "Async/Suspension.h"
#include "Async/Task.h"

#include <QScopeGuard>

#include <optional>

namespace larkmoor {

/// Ties an object's tasks to its life. Declare it as the last member and make every wait through it:
///
///     co_await scope_.sleep(200ms);
///     const auto host = co_await scope_.wait(browser_.resolve(receiver));
///
/// When the scope is cancelled or destroyed, the tasks waiting in it unwind on the spot (their locals are
/// destroyed, no code after the `co_await` runs), and so do the tasks that await them.
class TaskScope {
public:
    explicit TaskScope(Scheduler& scheduler) : scheduler_(scheduler) {}

    Task<> sleep(Duration duration);

    /// Awaits another object's task, which runs on if this wait is cancelled.
    template <typename Result>
    Task<Result> wait(Task<Result> task) {
        if (!task.isReady()) {
            const auto suspension = waiting_.add();
            task = resumeAfter(std::move(task), suspension);
            co_await suspension->wait();
        }
        co_return co_await task;
    }

    /// The same, but gives up with no result after `limit`.
    template <typename Result>
    Task<std::optional<Result>> wait(Task<Result> task, Duration limit) {
        if (!task.isReady()) {
            const auto suspension = waiting_.add();
            task = resumeAfter(std::move(task), suspension);
            const Timer timer = scheduler_.after(limit, [suspension] { suspension->resume(); });
            co_await suspension->wait();
        }
        co_return task.isReady() ? std::optional<Result>(co_await task) : std::nullopt;
    }

    /// Unwinds the tasks now waiting, which never includes the caller. The scope stays usable.
    void cancel() { waiting_.cancelAll(); }

private:
    template <typename Result>
    static Task<Result> resumeAfter(Task<Result> task, std::shared_ptr<Suspension> suspension) {
        const auto resume = qScopeGuard([&] { suspension->resume(); });
        co_return co_await task;
    }

    Scheduler& scheduler_;
    SuspensionList waiting_;
};

} // namespace larkmoor
