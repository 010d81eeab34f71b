/*
 * Runs a retry loop for a lost output. Each round books a failure with the budget, which answers
 * with a delay or with giving up; the loop then sleeps and runs the supplied attempt. The
 * snapshot's `recovery` goes from waiting to attempting, and is cleared on success or left at gave
 * up. The budget outlives a run, so earlier failures still count until it is reset.
 */
#include "AppCore/RouteRecoverer.h"

#include "Diagnostics/Log.h"

namespace larkmoor {

RouteRecoverer::RouteRecoverer(CoordinatorState& state, RestartBudget budget, Attempt attempt,
                               std::function<void()> onEnded)
    : state_(state),
      budget_(std::move(budget)),
      attempt_(std::move(attempt)),
      onEnded_(std::move(onEnded)),
      scope_(state.scheduler) {}

void RouteRecoverer::begin(bool resumeIfRecovered, bool successProvesIt) {
    if (!isRunning_ && !state_.isAsleep && !state_.routeIntent.is<OutputRoute::Unselected>()) {
        // Set before `run`, which lowers the flag itself and could give up before its first wait.
        // Set afterwards, the flag would then stay up and block later recoveries.
        isRunning_ = true;
        // The route is fixed here for the whole run. A later change of the choice does not reach
        // the loop, which has to be cancelled instead.
        run(state_.routeIntent, resumeIfRecovered, successProvesIt);
    }
}

void RouteRecoverer::cancel() {
    scope_.cancel();
    isRunning_ = false;
    if (state_.snapshot().recovery) {
        state_.set(&PlaybackSnapshot::recovery, std::nullopt);
    }
}

Task<> RouteRecoverer::run(OutputRoute route, bool resumeIfRecovered, bool successProvesIt) {
    for (;;) {
        // The loss that led here counts as a failure too: two failed attempts followed by a
        // success book three.
        const auto decision = budget_.recordFailure(state_.scheduler.now());
        if (const auto* exhausted = decision.as<RestartBudget::Decision::GiveUp>()) {
            giveUp(route, exhausted->attempts);
            break;
        }
        const auto retry = *decision.as<RestartBudget::Decision::Retry>();
        publish(route, retry.attempt, RouteRecovery::Phase::waiting);
        co_await scope_.sleep(retry.after);
        publish(route, retry.attempt, RouteRecovery::Phase::attempting);
        if (co_await scope_.wait(attempt_(route))) {
            succeed(route, retry.attempt, resumeIfRecovered, successProvesIt);
            break;
        }
    }
    // Lowered before the callback, so that `onEnded_` finds the recovery over and may begin
    // another.
    isRunning_ = false;
    onEnded_();
}

void RouteRecoverer::succeed(const OutputRoute& route, int attempt, bool resumes, bool successProvesIt) {
    qCInfo(Log::routeLocal, "output recovered on attempt %d", attempt);
    if (successProvesIt) {
        budget_.reset();
    }
    ++state_.reliability.recovered;
    state_.record(DiagnosticEvent::Detail::RouteRecovered{route.displayName()});
    state_.set(&PlaybackSnapshot::recovery, std::nullopt);
    // Playback that already runs is left alone. A refused request is only logged, and the recovery
    // still counts as a success.
    if (resumes && !state_.isPlaying() && !state_.send(&Corvane::play)) {
        qCCritical(Log::appLifecycle, "the output came back but playback could not be resumed");
    }
}

void RouteRecoverer::giveUp(const OutputRoute& route, int attempts) {
    qCCritical(Log::routeLocal, "output recovery gave up after %d attempts", attempts);
    ++state_.reliability.abandoned;
    state_.record(DiagnosticEvent::Detail::RouteAbandoned{route.displayName()});
    // Stays in the snapshot after the loop has ended, until `cancel` or a later run replaces it.
    publish(route, attempts, RouteRecovery::Phase::gaveUp);
}

void RouteRecoverer::publish(const OutputRoute& route, int attempt, RouteRecovery::Phase phase) {
    state_.set(&PlaybackSnapshot::recovery, RouteRecovery{route, attempt, budget_.maxAttempts(), phase});
}

} // namespace larkmoor
