/*
 * Moves one pairing through its phases, from requesting a code to awaiting it, verifying it, and
 * ending paired or failed. The phase lives only in the snapshot's `pairing`, so removing that
 * value ends the flow. Calls that report progress check the current phase first, and one that
 * comes late or out of turn changes nothing. The lookup of the receiver's host is the one step
 * that waits, and it checks afterwards that its request still stands.
 */
#include "AppCore/PairingFlow.h"

#include "Diagnostics/Log.h"

namespace larkmoor {

PairingFlow::PairingFlow(CoordinatorState& state, AirPlayDiscovering& browser)
    : state_(state), browser_(browser), requesting_(state.scheduler) {}

void PairingFlow::pair() {
    const auto* receiver = state_.routeIntent.as<AirPlayReceiver>();
    // The whole route state is compared, so a receiver that is unavailable for another reason, or
    // is no longer the chosen one, starts no pairing.
    const RouteState wanting =
        RouteState::Unavailable{state_.routeIntent, RouteUnavailableReason::airPlayPairingRequired};
    if (receiver && state_.engine && state_.snapshot().route == wanting) {
        requestCode(*receiver, false);
    }
}

Task<> PairingFlow::requestCode(AirPlayReceiver receiver, bool previousCodeWasWrong) {
    requesting_.cancel();
    const AirPlayPairing request{receiver, Phase::RequestingCode{}, previousCodeWasWrong};
    state_.set(&PlaybackSnapshot::pairing, request);
    const auto host = co_await requesting_.wait(browser_.resolve(receiver));
    // The pairing may have been ended or replaced during the lookup. Going on would ask for a code
    // that nobody awaits and overwrite the newer state.
    if (current() != request) {
        co_return;
    }
    if (host && state_.send(&Corvane::beginPairing, receiver.resolved(*host, {}))) {
        qCInfo(Log::routeAirPlay, "asked the receiver to show a pairing code");
        co_return;
    }
    qCCritical(Log::routeAirPlay, "could not ask the receiver for a pairing code");
    state_.record(DiagnosticEvent::Detail::PairingFailed{receiver.name, AirPlayPairingFailure::failed});
    moveTo(Phase::Failed{AirPlayPairingFailure::failed});
}

void PairingFlow::submitCode(const QString& text) {
    const auto code = PairingCode::parse(text);
    if (!code || !isIn<Phase::AwaitingCode>()) {
        return;
    }
    // The phase changes before the code goes out, because `paired` accepts an answer only while
    // verifying.
    moveTo(Phase::Verifying{});
    if (!state_.send(&Corvane::submitPairingCode, *code)) {
        moveTo(Phase::Failed{AirPlayPairingFailure::failed});
    }
}

void PairingFlow::end() {
    // Read before `forget`, which removes the pairing this asks about.
    const bool wasInProgress = current() && current()->isInProgress();
    forget();
    if (wasInProgress && !state_.send(&Corvane::cancelPairing)) {
        qCCritical(Log::routeAirPlay, "the helper did not confirm cancelling the pairing");
    }
}

void PairingFlow::forget() {
    resumesAfterPairing_ = false;
    requesting_.cancel();
    if (current()) {
        state_.set(&PlaybackSnapshot::pairing, std::nullopt);
    }
}

void PairingFlow::codeShown() {
    if (isIn<Phase::RequestingCode>()) {
        moveTo(Phase::AwaitingCode{});
    }
}

std::optional<PairingFlow::Paired> PairingFlow::paired() {
    if (!isIn<Phase::Verifying>()) {
        return std::nullopt;
    }
    // Copied first, since `forget` clears both the pairing and the resume flag.
    Paired result{*current()->route.as<AirPlayReceiver>(), resumesAfterPairing_};
    qCInfo(Log::routeAirPlay, "paired with the receiver; connecting");
    state_.record(DiagnosticEvent::Detail::Paired{result.receiver.name});
    forget();
    return result;
}

void PairingFlow::failed(AirPlayPairingFailure cause, const QString& reason) {
    // A pairing that has ended or already failed is not recorded as failed again.
    if (!current() || !current()->isInProgress()) {
        return;
    }
    qCCritical(Log::routeAirPlay, "pairing stopped: %s", qUtf8Printable(reason));
    state_.record(DiagnosticEvent::Detail::PairingFailed{current()->route.displayName(), cause});
    if (cause == AirPlayPairingFailure::wrongCode && isIn<Phase::Verifying>()) {
        // A wrong code uses the shown one up.
        requestCode(*current()->route.as<AirPlayReceiver>(), true);
    } else {
        moveTo(Phase::Failed{cause});
    }
}

// Needs a pairing in the snapshot, as `current()` is dereferenced unchecked.
void PairingFlow::moveTo(Phase phase) {
    state_.set(&PlaybackSnapshot::pairing, current()->with(phase));
}

} // namespace larkmoor
