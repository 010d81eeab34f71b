#pragma once

#include "Async/Broadcaster.h"
#include "Async/TaskScope.h"
#include "Contracts/UpdateService.h"
#include "Platform/UserDefaults.h"
#include "Updates/UpdateFeed.h"

namespace larkmoor {

/// Tells whether a newer release exists: at launch, daily and on request. It downloads and installs nothing.
/// Without a feed it never checks, and says so.
class UpdateController final : public UpdateService {
public:
    /// `defaults` remembers whether checks are automatic, and must outlive the controller.
    UpdateController(const QString& runningVersion, UpdateFeed feed, UserDefaults& defaults, Scheduler& scheduler);

    UpdateStatus status() const override { return statuses_.current(); }
    Stream<UpdateStatus>& statusUpdates() override { return statuses_; }
    void start() override;
    void checkNow() override;
    void setAutomaticChecks(bool enabled) override;

private:
    Task<> check();
    void scheduleCheck();

    template <typename Change>
    void publish(Change change);

    const UpdateFeed feed_;
    UserDefaults& defaults_;
    Scheduler& scheduler_;
    Broadcaster<UpdateStatus> statuses_;
    bool isStarted_ = false;
    bool isChecking_ = false;
    Timer nextCheck_;
    TaskScope scope_;
};

} // namespace larkmoor
