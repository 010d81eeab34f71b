#pragma once

#include "Async/Suspension.h"
#include "Async/Task.h"

#include <optional>

namespace larkmoor {

/// The result of a completion that has none to give.
struct Finished {};

/// One result that a callback supplies and any number of tasks await. They continue on a later turn of the
/// event loop, even if the completion is gone by then; destroying it unfinished cancels them.
template <typename Result = Finished>
class Completion {
public:
    /// Only the first result counts.
    void finish(Result result = {}) {
        if (!isFinished()) {
            result_->emplace(std::move(result));
            waiting_.resumeAll();
        }
    }

    bool isFinished() const { return result_->has_value(); }

    Task<Result> wait() {
        const auto result = result_;
        if (!isFinished()) {
            const auto suspension = waiting_.add();
            co_await suspension->wait();
        }
        co_return Result(**result);
    }

private:
    std::shared_ptr<std::optional<Result>> result_ = std::make_shared<std::optional<Result>>();
    SuspensionList waiting_;
};

} // namespace larkmoor
