#pragma once

#include "Platform/ServiceDiscovery.h"

namespace larkmoor {

/// DNS-SD through the Avahi daemon. Browsing waits for a daemon that is absent and outlives its restarts.
class AvahiDiscovery final : public ServiceDiscovery {
public:
    std::unique_ptr<Activity> browse(const QString& type, ResultsHandler handler) override;
    std::unique_ptr<Activity> probe(const QString& type, const QString& name, OutcomeHandler handler) override;
};

} // namespace larkmoor
