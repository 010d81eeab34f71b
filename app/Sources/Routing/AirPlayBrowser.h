#pragma once

#include "Async/Broadcaster.h"
#include "Async/TaskScope.h"
#include "Contracts/AirPlayDiscovering.h"
#include "Platform/Directions.h"
#include "Platform/ServiceDiscovery.h"

namespace larkmoor {

/// Lists the receivers that can be chosen, a group as its leader alone, and finds their addresses.
class AirPlayBrowser final : public AirPlayDiscovering {
public:
    AirPlayBrowser(std::unique_ptr<ServiceDiscovery> discovery, Scheduler& scheduler, Directions directions = {});

    Stream<std::vector<AirPlayReceiver>>& receivers() override { return receivers_; }
    void start() override;
    void stop() override;
    Task<std::expected<QString, AudioRouteError>> resolve(AirPlayReceiver receiver) override;
    Task<GroupMembers> resolveMembers(AirPlayReceiver leader) override;
    QStringList listedMembers(const AirPlayReceiver& leader) const override {
        return members_.value(leader.serviceName);
    }

    /// The members of each leader that has any, by name.
    static QMap<QString, QStringList> members(const std::vector<Advertisement>& advertisements);

private:
    void apply(const std::vector<Advertisement>& advertisements);
    Task<ResolveOutcome> resolveHost(QString serviceName);

    const std::unique_ptr<ServiceDiscovery> discovery_;
    Scheduler& scheduler_;
    const Directions directions_;
    Broadcaster<std::vector<AirPlayReceiver>> receivers_;
    QMap<QString, QStringList> members_;
    bool sawResults_ = false;
    Timer silenceWarning_;
    std::unique_ptr<ServiceDiscovery::Activity> browsing_;
    TaskScope scope_;
};

} // namespace larkmoor
