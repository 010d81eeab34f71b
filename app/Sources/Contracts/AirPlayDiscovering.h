#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Domain/Errors.h"
#include "Domain/OutputRoute.h"

#include <expected>

namespace larkmoor {

/// Finds the receivers of the local network. For the event loop's thread.
class AirPlayDiscovering {
public:
    virtual ~AirPlayDiscovering() = default;

    /// The current list, then every change.
    virtual Stream<std::vector<AirPlayReceiver>>& receivers() = 0;
    virtual void start() = 0;
    /// Publishes an empty list.
    virtual void stop() = 0;
    /// The address to connect to.
    virtual Task<std::expected<QString, AudioRouteError>> resolve(AirPlayReceiver receiver) = 0;
    /// The addresses of those members of the receiver's group that answer; none when it leads no group.
    virtual Task<QStringList> resolveMembers(AirPlayReceiver leader) = 0;
};

} // namespace larkmoor
