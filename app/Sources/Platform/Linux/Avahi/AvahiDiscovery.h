#pragma once

#include "Platform/Linux/Avahi/AvahiConnection.h"

namespace larkmoor {

/// DNS-SD through the Avahi daemon, whose answers nothing here waits for. Browsing waits for a daemon that is
/// absent or hangs, and outlives its restarts.
class AvahiDiscovery final : public ServiceDiscovery {
public:
    std::unique_ptr<Activity> browse(const QString& type, ResultsHandler handler) override;
    std::unique_ptr<Activity> probe(const QString& type, const QString& name, std::uint16_t port,
                                    OutcomeHandler handler) override;

private:
    AvahiConnection connection_;
};

} // namespace larkmoor
