/*
 * Counts recent failures and answers each new one with a delay or with giving up.
 */
#include "Domain/RestartBudget.h"

#include <QtGlobal>

#include <algorithm>

namespace larkmoor {

RestartBudget::RestartBudget(int maxAttempts, Duration window, Backoff backoff)
    : maxAttempts_(maxAttempts), window_(window), backoff_(std::move(backoff)) {
    Q_ASSERT(maxAttempts > 0);
}

Duration RestartBudget::exponentialBackoff(int attempt) {
    // Limits the shift to 0...6: attempt 3 waits 2 s, and from attempt 7 on 32 s is cut to 30 s.
    const int doublings = std::clamp(attempt, 1, 7) - 1;
    return std::min<Duration>(500ms * (1 << doublings), 30s);
}

RestartBudget RestartBudget::routeRecovery() {
    return {5, 300s, [](int attempt) { return std::min<Duration>(2 * exponentialBackoff(attempt), 16s); }};
}

RestartBudget::Decision RestartBudget::recordFailure(Instant at) {
    std::erase_if(failureTimes_, [&](Instant failure) { return at - failure >= window_; });
    const int earlier = recordedFailures();
    failureTimes_.push_back(at);
    // Compares the failures before this one, so with a maximum of 5 the sixth within the window
    // gives up.
    if (earlier >= maxAttempts_) {
        return Decision::GiveUp{.attempts = earlier};
    }
    return Decision::Retry{.after = backoff_(earlier + 1), .attempt = earlier + 1};
}

} // namespace larkmoor
