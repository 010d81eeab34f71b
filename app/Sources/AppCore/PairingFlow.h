#pragma once

#include "AppCore/CoordinatorState.h"
#include "Async/TaskScope.h"
#include "Contracts/AirPlayDiscovering.h"

namespace larkmoor {

/// Takes the snapshot's `pairing` from asking a receiver for a code to its acceptance.
class PairingFlow {
public:
    struct Paired {
        AirPlayReceiver receiver;
        /// Playback was interrupted for want of this pairing.
        bool resumes;
    };

    PairingFlow(CoordinatorState& state, AirPlayDiscovering& browser);

    /// Has the chosen receiver show a code, if it is waiting to be paired.
    void pair();
    /// Does nothing unless a code is awaited and `text` is one.
    void submitCode(const QString& text);
    /// Removes the pairing from the snapshot, and cancels it at the engine if it is under way.
    void end();
    /// The same where there is no engine left to tell.
    void forget();
    void setResumesAfterPairing(bool resumes) { resumesAfterPairing_ = resumes; }

    void codeShown();
    /// The receiver to connect to now; none if no code was being verified.
    std::optional<Paired> paired();
    void failed(AirPlayPairingFailure cause, const QString& reason);

private:
    using Phase = AirPlayPairing::Phase;

    Task<> requestCode(AirPlayReceiver receiver, bool previousCodeWasWrong);
    const std::optional<AirPlayPairing>& current() const { return state_.snapshot().pairing; }
    template <typename Case>
    bool isIn() const {
        return current() && current()->phase.is<Case>();
    }
    void moveTo(Phase phase);

    CoordinatorState& state_;
    AirPlayDiscovering& browser_;
    bool resumesAfterPairing_ = false;
    TaskScope requesting_;
};

} // namespace larkmoor
