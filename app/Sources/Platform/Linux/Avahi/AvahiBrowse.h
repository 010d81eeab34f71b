#pragma once

#include "Platform/Linux/Avahi/AvahiConnection.h"

#include <QTimer>

#include <optional>

namespace larkmoor {

/// Hands on the lists of services that the connection finds, and says in the log how browsing goes.
class AvahiBrowse final : public ServiceDiscovery::Activity, AvahiConnection::BrowseListener {
public:
    AvahiBrowse(AvahiConnection& connection, const std::string& type, ServiceDiscovery::ResultsHandler handler);
    ~AvahiBrowse() override;

private:
    void changed(State state, int error) override;
    void listed(std::vector<Advertisement> services) override;
    void report();

    AvahiConnection& connection_;
    const ServiceDiscovery::ResultsHandler handler_;
    const AvahiConnection::Id id_;
    std::optional<State> state_;
    bool isFailureLogged_ = false;
    std::vector<Advertisement> listed_;
    std::vector<Advertisement> reported_;
    /// Gathers what arrives at once into one report.
    QTimer reportTimer_;
};

} // namespace larkmoor
