/*
 * Turns power and network notices into orders for playback, the output and the connection shown.
 * Before sleep it pauses, has the output prepare, and holds back `readyForSleep` until both have
 * settled or the time limit is reached. Waking and network changes lead to one delayed connection
 * check. While the network is gone, the connection last reported is kept aside in the shared
 * state, and the check puts it back before it asks the engine.
 */
#include "AppCore/SystemEvents.h"

#include "Diagnostics/Log.h"

namespace larkmoor {
namespace {

/// Longer than a receiver's play-out, and shorter than the system waits for us.
constexpr Duration sleepDelayLimit = 4s;

} // namespace

SystemEvents::SystemEvents(CoordinatorState& state, LocalAudio& local, OutputControl& output,
                           SystemPowerObserving& power, NetworkPathObserving& network, Duration connectionCheckDelay)
    : state_(state),
      local_(local),
      output_(output),
      power_(power),
      network_(network),
      connectionCheckDelay_(connectionCheckDelay),
      fallingAsleep_(state.scheduler) {}

void SystemEvents::start() {
    powerEvents_ = power_.events().subscribe([this](SystemPowerEvent event) {
        // Either event ends the wait of an earlier sleep, which could otherwise report readiness
        // after the computer has woken.
        fallingAsleep_.cancel();
        if (event == SystemPowerEvent::willSleep) {
            prepareForSleep();
        } else {
            recoverFromWake();
        }
    });
    paths_ = network_.paths().subscribe([this](const NetworkPathStatus& path) { pathChanged(path); });
    // Started after subscribing, so that a notice sent during the start is not missed.
    power_.start();
    network_.start();
}

void SystemEvents::stop() {
    state_.connectionWithoutNetwork.reset();
    power_.stop();
    network_.stop();
    powerEvents_.reset();
    paths_.reset();
    fallingAsleep_.cancel();
    connectionCheck_.cancel();
    // The first path after another start is a baseline again, not a change from an old one.
    lastPath_.reset();
    state_.isAsleep = false;
}

Task<> SystemEvents::prepareForSleep() {
    // Raised before the output is touched, because `RouteRecoverer::begin` refuses while it is
    // set. An output lost on the way to sleep thus starts no recovery.
    state_.isAsleep = true;
    ++state_.reliability.sleeps;
    state_.record(DiagnosticEvent::Detail::Slept{});
    connectionCheck_.cancel();
    if (state_.isPlaying()) {
        state_.send(&Corvane::pause);
        local_.renderer().pause();
    }
    output_.prepareForSleep();

    const Instant deadline = state_.scheduler.now() + sleepDelayLimit;
    // Pausing and releasing are answered later, so this looks again each 25 ms, at most about 160
    // times in 4 s. Readiness is reported even if the engine never answers.
    while ((state_.isPlaying() || !output_.isSettled()) && state_.scheduler.now() < deadline) {
        co_await fallingAsleep_.sleep(25ms);
    }
    power_.readyForSleep();
}

void SystemEvents::recoverFromWake() {
    state_.isAsleep = false;
    scheduleConnectionCheck("the computer woke");
    output_.recoverFromWake();
}

void SystemEvents::pathChanged(const NetworkPathStatus& path) {
    // The first path is only the baseline.
    const auto previous = std::exchange(lastPath_, path);
    if (previous && previous->isSatisfied && !path.isSatisfied) {
        holdConnectionBack();
    }
    // A switch between two working networks also counts: nothing was held back, but the old
    // connection may be dead. During sleep no check is scheduled, since waking schedules its own.
    if (previous && previous != path && path.isSatisfied && !state_.isAsleep) {
        scheduleConnectionCheck("the network path changed");
    }
}

void SystemEvents::holdConnectionBack() {
    // A copy, because the snapshot's own value is replaced below.
    const ConnectionState connection = state_.snapshot().connection;
    if (!connection.isUsable()) {
        return;
    }
    qCInfo(Log::spotifySession, "the network is gone; Spotify counts as out of reach until it is back");
    state_.setConnection(ConnectionState::Reconnecting{0});
    state_.connectionWithoutNetwork = connection;
}

void SystemEvents::releaseConnection() {
    // Whatever the engine has said since is newer, and has replaced it.
    if (const auto held = std::exchange(state_.connectionWithoutNetwork, std::nullopt)) {
        state_.setConnection(*held);
    }
}

void SystemEvents::scheduleConnectionCheck(const char* reason) {
    // `reason` is kept as a bare pointer until the timer fires, so callers must pass a string
    // literal or something that lives as long.
    connectionCheck_ = state_.scheduler.after(connectionCheckDelay_, [this, reason] {
        // Before any path has been reported, the network is taken to be there.
        if (lastPath_ && !lastPath_->isSatisfied) {
            // The network's return is a change, and schedules the next.
            qCInfo(Log::spotifySession, "connection check deferred until the network is back");
            return;
        }
        qCInfo(Log::spotifySession, "asking the engine to check its connection: %s", reason);
        // Until the check finds otherwise, the engine's word stands again.
        releaseConnection();
        state_.send(&Corvane::checkConnection);
    });
}

} // namespace larkmoor
