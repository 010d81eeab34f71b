#pragma once

#include "AppCore/EngineOutput.h"
#include "AppCore/LocalAudio.h"
#include "Contracts/AirPlayDiscovering.h"

namespace larkmoor {

/// Moves playback to a receiver without a gap. The engine opens it but holds the audio back; what was already
/// delivered plays out locally; only then does the local path fall silent and the receiver start.
/// Where nothing is playing locally, the engine is moved back by what was delivered instead.
class AirPlayHandover {
public:
    /// What was asked of the engine last.
    struct Formation {
        /// With the address it was opened at.
        AirPlayReceiver receiver;
        /// The names of the members sent along, of those that did not answer, and of those the engine has no room
        /// for.
        QStringList members;
        QStringList unanswered;
        QStringList leftOut;
    };

    AirPlayHandover(CoordinatorState& state, LocalAudio& local, EngineOutput& engineOutput,
                    AirPlayDiscovering& browser);

    /// Publishes nothing, and after a failure leaves the engine's output for the caller to settle. Once `generation`
    /// is no longer the selection's it stops, with a result that means nothing.
    Task<EngineOutput::Answer> run(AirPlayReceiver receiver, int generation);

    /// Also for a selection that failed, as far as it got.
    const Formation& formation() const { return formation_; }

    /// The receiver of that service name, as soon as it is listed; none after `limit`.
    Task<std::optional<AirPlayReceiver>> discoveredReceiver(QString serviceName, Duration limit);

private:
    /// An engine that was busy with the receiver may report its pause, and where it was, only afterwards.
    Task<> waitForPause();
    /// The engine has made what the local output holds, which the receiver is to have again.
    void takeBackUnheard();

    CoordinatorState& state_;
    LocalAudio& local_;
    EngineOutput& engineOutput_;
    AirPlayDiscovering& browser_;
    Formation formation_;
    TaskScope scope_;
};

} // namespace larkmoor
