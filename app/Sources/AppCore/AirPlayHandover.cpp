/*
 * Carries out one move of playback to an AirPlay receiver as a single coroutine. The receiver and
 * its group are resolved to addresses, the engine opens them held, what is left in the local
 * output is played out or taken back by a seek, and then the local path is shut and the engine's
 * output released. After each of these waits the caller's generation is compared with the shared
 * state's, and a run that was overtaken returns before it changes anything more.
 */
#include "AppCore/AirPlayHandover.h"

#include "Diagnostics/Log.h"

namespace larkmoor {
namespace {

using Answer = EngineOutput::Answer;

constexpr Duration confirmationLimit = 10s;
constexpr Duration pauseLimit = 2s;

Answer failure(RouteUnavailableReason reason = RouteUnavailableReason::airPlayUnreachable) {
    qCCritical(Log::routeAirPlay, "could not select the AirPlay receiver");
    return std::unexpected(reason);
}

} // namespace

AirPlayHandover::AirPlayHandover(CoordinatorState& state, LocalAudio& local, EngineOutput& engineOutput,
                                 AirPlayDiscovering& browser)
    : state_(state), local_(local), engineOutput_(engineOutput), browser_(browser), scope_(state.scheduler) {}

Task<Answer> AirPlayHandover::run(AirPlayReceiver receiver, int generation) {
    const auto isOvertaken = [&] { return generation != state_.selectionGeneration; };
    // Taken before the first wait, so that the choice between playing out and seeking back rests
    // on the route as it was when the run began.
    const RouteState before = state_.snapshot().route;

    formation_ = {.receiver = receiver};
    const auto host = co_await scope_.wait(browser_.resolve(receiver));
    if (isOvertaken()) {
        co_return {};
    }
    if (!host) {
        if (host.error().is<AudioRouteError::LocalNetworkDenied>()) {
            co_return failure(RouteUnavailableReason::localNetworkDenied);
        }
        co_return host.error().is<AudioRouteError::AirPlayOtherPort>()
            ? failure(RouteUnavailableReason::airPlayOtherPort)
            : failure();
    }
    GroupMembers members = co_await scope_.wait(browser_.resolveMembers(receiver));
    if (isOvertaken()) {
        co_return {};
    }
    QStringList leftOut;
    // The names must be sliced before they are resized, or the ones left out would be lost. With a
    // limit of 3 and five members, the first three go to the engine and the last two into
    // `leftOut`.
    if (constexpr qsizetype limit = AirPlayReceiver::memberLimit; members.hosts.size() > limit) {
        leftOut = members.names.sliced(limit);
        members.names.resize(limit);
        members.hosts.resize(limit);
        qCWarning(Log::routeAirPlay, "%s leads more receivers than the engine takes; leaving out %s",
                  qUtf8Printable(receiver.name), qUtf8Printable(leftOut.join(", ")));
    }
    formation_ = {.receiver = receiver.resolved(*host, members.hosts),
                  .members = members.names,
                  .unanswered = members.unanswered,
                  .leftOut = leftOut};

    auto request = engineOutput_.selectHeld(formation_.receiver);
    if (!request) {
        co_return failure();
    }
    // Running out of time gives an empty optional, which becomes airPlayUnreachable, so a silent
    // engine and a refusing one take the same path below. A newer request also finishes this wait
    // with an error, which is why being overtaken is checked before the error is logged.
    const auto answer = (co_await scope_.wait(std::move(*request), confirmationLimit))
                            .value_or(std::unexpected(RouteUnavailableReason::airPlayUnreachable));
    if (isOvertaken()) {
        co_return {};
    }
    if (!answer) {
        qCCritical(Log::routeAirPlay, "engine did not confirm AirPlay output");
        co_return Answer(answer);
    }

    const bool playsOut = state_.isPlaying() && before.isPlayable() && !before.route().isNetworkOutput();
    if (playsOut) {
        co_await scope_.wait(local_.drain());
    } else if (local_.unheard() > 0ns) {
        co_await waitForPause();
    }
    if (isOvertaken()) {
        co_return {};
    }
    if (!playsOut) {
        // Relies on the pause waited for above, since it reads the paused position from the
        // snapshot.
        takeBackUnheard();
    }
    // Nothing waits from here on, so no further check for being overtaken is needed. The local
    // path is shut before releaseOutput lets the receiver sound.
    local_.buffer().setDiscarding(true);
    local_.releaseDevice();
    local_.forgetDropped();
    if (!state_.send(&Corvane::setReceiverVolume, state_.snapshot().volume)) {
        qCCritical(Log::routeAirPlay, "receiver did not take the volume; it may stay muted");
    }
    co_return state_.send(&Corvane::releaseOutput) ? Answer() : failure();
}

Task<> AirPlayHandover::waitForPause() {
    const Instant deadline = state_.scheduler.now() + pauseLimit;
    // Looks every 25 ms for at most 2 s, about 80 times. It does not tell whether the pause came;
    // takeBackUnheard checks that itself.
    while (state_.isPlaying() && state_.scheduler.now() < deadline) {
        co_await scope_.sleep(25ms);
    }
}

void AirPlayHandover::takeBackUnheard() {
    const PlaybackSnapshot& now = state_.snapshot();
    if (local_.unheard() > 0ns && now.transport == TransportState::paused && now.position) {
        // At position 90 s with 1.5 s unheard, the engine goes back to 88.5 s. At 1 s it goes to
        // 0, not below.
        state_.send(&Corvane::seek, std::max(*now.position - local_.unheardByTheEngine(), 0ns));
    }
}

Task<std::optional<AirPlayReceiver>> AirPlayHandover::discoveredReceiver(QString serviceName, Duration limit) {
    Completion<AirPlayReceiver> found;
    // The callback refers to `found`, so the subscription is declared after it and therefore ends
    // first.
    const Subscription lists = browser_.receivers().subscribe([&](const std::vector<AirPlayReceiver>& receivers) {
        if (const auto match = std::ranges::find(receivers, serviceName, &AirPlayReceiver::serviceName);
            match != receivers.end()) {
            found.finish(*match);
        }
    });
    co_return co_await scope_.wait(found.wait(), limit);
}

} // namespace larkmoor
