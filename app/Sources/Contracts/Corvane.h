#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Contracts/CorvaneEvent.h"
#include "Domain/PairingCode.h"

#include <expected>

namespace larkmoor {

/// The playback engine as the application sees it. For the event loop's thread.
///
/// Commands never wait: success means that the command is on its way, and what came of it arrives as an event.
/// They fail with `ControlChannelUnavailable` whenever no engine is listening.
class Corvane {
public:
    using Outcome = std::expected<void, CorvaneError>;

    virtual ~Corvane() = default;

    /// One stream across relaunches, each of which brings a new `EngineReady`.
    virtual Stream<CorvaneEvent>& events() = 0;
    virtual QString audioSocketPath() const = 0;

    /// Launches the engine and finishes once commands can be sent. A `stop` meanwhile makes it fail.
    virtual Task<Outcome> start() = 0;
    /// Finishes once the engine has gone, or has been given long enough. Its exit is not reported.
    virtual Task<> stop() = 0;

    virtual Outcome play() = 0;
    virtual Outcome pause() = 0;
    virtual Outcome next() = 0;
    virtual Outcome previous() = 0;
    virtual Outcome seek(Duration position) = 0;
    /// The local level, which comes back as `VolumeChanged` without reaching the engine.
    virtual Outcome setVolume(float volume) = 0;
    virtual Outcome setShuffle(bool enabled) = 0;
    virtual Outcome setRepeat(bool enabled) = 0;
    virtual Outcome setReceiverVolume(float volume) = 0;

    /// A receiver must be resolved. With `hold` it is opened, but hears nothing until `releaseOutput`.
    virtual Outcome selectOutput(const OutputRoute& route, bool hold) = 0;
    virtual Outcome releaseOutput() = 0;

    /// The receiver must be resolved.
    virtual Outcome beginPairing(const AirPlayReceiver& receiver) = 0;
    virtual Outcome submitPairingCode(const PairingCode& code) = 0;
    virtual Outcome cancelPairing() = 0;

    virtual Outcome signIn() = 0;
    virtual Outcome signOut() = 0;
    virtual Outcome checkConnection() = 0;
};

} // namespace larkmoor
