#pragma once

#include "AppCore/OutputControl.h"
#include "Contracts/NetworkPathObserving.h"
#include "Contracts/SystemPowerObserving.h"

namespace larkmoor {

/// Reacts to sleep, wake and changes of the network.
class SystemEvents {
public:
    SystemEvents(CoordinatorState& state, LocalAudio& local, OutputControl& output, SystemPowerObserving& power,
                 NetworkPathObserving& network, Duration connectionCheckDelay);

    void start();
    void stop();

private:
    Task<> prepareForSleep();
    void recoverFromWake();
    void pathChanged(const NetworkPathStatus& path);
    /// Shows a usable connection as lost while the network is gone.
    void holdConnectionBack();
    void releaseConnection();
    /// Replaces a check that is still due, so a burst of reasons gives one.
    void scheduleConnectionCheck(const char* reason);

    CoordinatorState& state_;
    LocalAudio& local_;
    OutputControl& output_;
    SystemPowerObserving& power_;
    NetworkPathObserving& network_;
    const Duration connectionCheckDelay_;
    std::optional<NetworkPathStatus> lastPath_;
    Timer connectionCheck_;
    Subscription powerEvents_;
    Subscription paths_;
    TaskScope fallingAsleep_;
};

} // namespace larkmoor
