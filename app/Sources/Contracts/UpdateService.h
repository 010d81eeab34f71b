#pragma once

#include "Async/Stream.h"
#include "Domain/UpdateStatus.h"

namespace larkmoor {

/// Checks for newer versions of the application. For the event loop's thread.
class UpdateService {
public:
    virtual ~UpdateService() = default;

    virtual UpdateStatus status() const = 0;
    /// The current status, then every change.
    virtual Stream<UpdateStatus>& statusUpdates() = 0;
    /// Begins the scheduled checks.
    virtual void start() = 0;
    /// Begins a check, whose outcome arrives as a status.
    virtual void checkNow() = 0;
    virtual void setAutomaticChecks(bool enabled) = 0;
};

} // namespace larkmoor
