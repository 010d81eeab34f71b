#pragma once

#include "Async/FileDescriptor.h"
#include "Platform/ServiceDiscovery.h"

#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/lookup.h>

#include <cstdint>
#include <optional>
#include <string>

namespace larkmoor {

/// Asks Avahi for a service's IPv4 address and port, then sees whether a connection to them is accepted.
class AvahiProbe final : public ServiceDiscovery::Activity {
public:
    AvahiProbe(const std::string& type, const std::string& name, ServiceDiscovery::OutcomeHandler handler);

private:
    void dial(const AvahiAddress& address, std::uint16_t port);
    void dialled(int error);
    void finish(ResolveOutcome outcome);

    const ServiceDiscovery::OutcomeHandler handler_;
    std::unique_ptr<AvahiClient, decltype(&avahi_client_free)> client_{nullptr, avahi_client_free};
    QString host_;
    FileDescriptor socket_;
    QSocketNotifier connected_{QSocketNotifier::Write};
    std::optional<ResolveOutcome> outcome_;
    /// Leaves Avahi's callback before the handler gets the chance to destroy us.
    QTimer reportTimer_;
};

} // namespace larkmoor
