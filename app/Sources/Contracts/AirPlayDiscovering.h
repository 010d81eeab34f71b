#pragma once

#include "Async/Stream.h"
#include "Async/Task.h"
#include "Domain/Errors.h"
#include "Domain/OutputRoute.h"

#include <expected>

namespace larkmoor {

/// The members of a group as they answered, each list in the order of their names.
struct GroupMembers {
    /// Of those that answered.
    QStringList names;
    /// Their addresses, in the same order.
    QStringList hosts;
    QStringList unanswered;

    bool operator==(const GroupMembers&) const = default;
};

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
    /// The members of the receiver's group, which answer or not; none when it leads no group.
    virtual Task<GroupMembers> resolveMembers(AirPlayReceiver leader) = 0;
    /// The names of the members of its group that are on the network now.
    virtual QStringList listedMembers(const AirPlayReceiver& leader) const = 0;
};

} // namespace larkmoor
