#pragma once

#include "AppCore/CoordinatorState.h"
#include "Async/TaskScope.h"
#include "Domain/RestartBudget.h"

namespace larkmoor {

/// Tries the chosen output again and again, under a budget, and keeps the snapshot's `recovery`.
class RouteRecoverer {
public:
    /// Selects the route once more and answers whether it works. It may `cancel`, but only after its first wait.
    using Attempt = std::function<Task<bool>(OutputRoute)>;

    /// `onEnded` is told of a success and of giving up, not of `cancel`.
    RouteRecoverer(CoordinatorState& state, RestartBudget budget, Attempt attempt, std::function<void()> onEnded);

    bool isRunning() const { return isRunning_; }

    /// Does nothing without a chosen output, during sleep, or while it runs. The first attempt comes after a wait.
    /// Unless `successProvesIt`, a success keeps the failures counted so far, so that an output that fails
    /// again each time once it is used is given up at last.
    void begin(bool resumeIfRecovered, bool successProvesIt = true);
    /// Also takes back the news of having given up.
    void cancel();
    void resetBudget() { budget_.reset(); }

private:
    Task<> run(OutputRoute route, bool resumeIfRecovered, bool successProvesIt);
    void succeed(const OutputRoute& route, int attempt, bool resumes, bool successProvesIt);
    void giveUp(const OutputRoute& route, int attempts);
    void publish(const OutputRoute& route, int attempt, RouteRecovery::Phase phase);

    CoordinatorState& state_;
    RestartBudget budget_;
    const Attempt attempt_;
    const std::function<void()> onEnded_;
    bool isRunning_ = false;
    TaskScope scope_;
};

} // namespace larkmoor
