#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Contracts/AudioPipelineDiagnostics.h"
#include "Domain/RouteState.h"

#include <expected>

namespace larkmoor {

/// Plays the engine's PCM on one local device and never on another. For the event loop's thread, except `flush`.
class AudioPipeline {
public:
    virtual ~AudioPipeline() = default;

    virtual AudioPipelineDiagnostics diagnostics() const = 0;
    /// Why a binding stopped working after its activation: `deviceDisappeared` or `rendererFailed`.
    virtual Stream<RouteUnavailableReason>& failures() = 0;
    /// Binds playback to the route's local device in place of any other; refuses every other route.
    virtual Task<std::expected<void, AudioRouteError>> activate(OutputRoute route) = 0;
    /// Releases the device, drops buffered audio and forgets the route.
    virtual void deactivate() = 0;
    /// Fails when nothing is bound or the renderer has failed.
    virtual std::expected<void, AudioRouteError> play() = 0;
    virtual void pause() = 0;
    /// Drops everything buffered and returns once it is gone. Safe from any thread; never needs the event loop.
    virtual void flush() = 0;
};

} // namespace larkmoor
