#pragma once

#include "Async/Stream.h"

#include <QStringList>

namespace larkmoor {

struct NetworkPathStatus {
    bool isSatisfied = false;
    QStringList interfaces;
    QStringList gateways;

    bool operator==(const NetworkPathStatus&) const = default;
};

/// Watches how this computer reaches the network. For the event loop's thread.
class NetworkPathObserving {
public:
    virtual ~NetworkPathObserving() = default;

    /// Every change between `start` and `stop`.
    virtual Stream<NetworkPathStatus>& paths() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace larkmoor
