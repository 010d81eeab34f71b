#pragma once

#include "Async/Stream.h"

namespace larkmoor {

enum class SystemPowerEvent { willSleep, didWake };

/// Watches this computer sleep and wake. For the event loop's thread.
class SystemPowerObserving {
public:
    virtual ~SystemPowerObserving() = default;

    /// Every sleep and wake between `start` and `stop`.
    virtual Stream<SystemPowerEvent>& events() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    /// Lets the computer sleep. After `willSleep` it waits for this call, though only for a few seconds.
    virtual void readyForSleep() = 0;
};

} // namespace larkmoor
