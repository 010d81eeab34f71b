#pragma once

#include "Domain/OneOf.h"
#include "Domain/Time.h"

#include <functional>
#include <vector>

namespace larkmoor {

struct RestartDecisionCases {
    struct Retry {
        Duration after;
        /// Counted from 1.
        int attempt;
        bool operator==(const Retry&) const = default;
    };
    struct GiveUp {
        int attempts;
        bool operator==(const GiveUp&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, Retry, GiveUp>;
};

/// Decides from the failures within a sliding window whether, and how soon, to try again.
class RestartBudget {
public:
    struct Decision : RestartDecisionCases, RestartDecisionCases::Base<Decision> {
        using OneOf::OneOf;
    };

    using Backoff = std::function<Duration(int attempt)>;

    /// `maxAttempts` must be positive.
    RestartBudget(int maxAttempts, Duration window, Backoff backoff);

    /// Half a second, doubling up to 30 s.
    static Duration exponentialBackoff(int attempt);
    /// For a lost output: five attempts in five minutes, after one second and doubling up to 16 s.
    static RestartBudget routeRecovery();

    Decision recordFailure(Instant at);
    void reset() { failureTimes_.clear(); }

    int maxAttempts() const { return maxAttempts_; }
    int recordedFailures() const { return static_cast<int>(failureTimes_.size()); }

    /// Leaves the back-off out, since functions do not compare.
    bool operator==(const RestartBudget& other) const {
        return maxAttempts_ == other.maxAttempts_ && window_ == other.window_ && failureTimes_ == other.failureTimes_;
    }

private:
    int maxAttempts_;
    Duration window_;
    Backoff backoff_;
    std::vector<Instant> failureTimes_;
};

} // namespace larkmoor
