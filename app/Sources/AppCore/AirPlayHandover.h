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
    AirPlayHandover(CoordinatorState& state, LocalAudio& local, EngineOutput& engineOutput,
                    AirPlayDiscovering& browser);

    /// Publishes nothing, and after a failure leaves the engine's output for the caller to settle. Once `generation`
    /// is no longer the selection's it stops, with a result that means nothing.
    Task<EngineOutput::Answer> run(AirPlayReceiver receiver, int generation);

    /// The receiver of that service name, as soon as it is listed; none after `limit`.
    Task<std::optional<AirPlayReceiver>> discoveredReceiver(QString serviceName, Duration limit);

private:
    /// An engine that was busy with the receiver may report its pause, and where it was, only afterwards.
    Task<> waitForPause();
    void takeBackUnheard();

    CoordinatorState& state_;
    LocalAudio& local_;
    EngineOutput& engineOutput_;
    AirPlayDiscovering& browser_;
    TaskScope scope_;
};

} // namespace larkmoor
