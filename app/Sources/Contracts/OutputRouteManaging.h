#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Domain/RouteState.h"

#include <expected>

namespace larkmoor {

/// Owns the choice of local output, and never makes one itself. For the event loop's thread.
class OutputRouteManaging {
public:
    virtual ~OutputRouteManaging() = default;

    virtual RouteState state() const = 0;
    /// The current state, then every change.
    virtual Stream<RouteState>& stateUpdates() = 0;
    /// The current list, then every change.
    virtual Stream<std::vector<LocalAudioDevice>>& availableDevices() = 0;
    virtual Task<std::vector<LocalAudioDevice>> refreshDevices() = 0;
    /// Makes the route's local device the output. The resulting state is published, a failure too.
    virtual Task<std::expected<void, AudioRouteError>> select(OutputRoute route) = 0;
    /// Never used to route audio.
    virtual std::optional<LocalAudioDevice> currentSystemDefaultForDisplayOnly() const = 0;
    /// Returns to `Idle`; a selection under way publishes nothing more. Leaves the pipeline as it is.
    virtual void reset() = 0;
};

} // namespace larkmoor
