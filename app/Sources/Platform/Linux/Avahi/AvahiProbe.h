#pragma once

#include "Async/FileDescriptor.h"
#include "Platform/Linux/Avahi/AvahiConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <netinet/in.h>

#include <list>
#include <optional>

namespace larkmoor {

/// Dials each IPv4 address of a service as the connection finds it, until one accepts. Each has a head start
/// over the next but is not given up, so that one that never answers holds up none of the others.
class AvahiProbe final : public ServiceDiscovery::Activity, AvahiConnection::ProbeListener {
public:
    /// Dials `port` at each address, whichever port the service announces.
    AvahiProbe(AvahiConnection& connection, const std::string& type, const std::string& name, std::uint16_t port,
               ServiceDiscovery::OutcomeHandler handler);
    ~AvahiProbe() override;

private:
    struct Attempt {
        QString host;
        FileDescriptor socket;
        std::unique_ptr<QSocketNotifier> connected;
    };

    void found(std::uint32_t address, std::uint16_t port) override;
    void exhausted() override;
    void dialNext();
    void dialled(Attempt& attempt);
    void fail(int error);
    void settleIfDone();
    void finish(ResolveOutcome outcome);

    AvahiConnection& connection_;
    const ServiceDiscovery::OutcomeHandler handler_;
    const std::uint16_t port_;
    /// Another port than the one dialled, once the service has named one.
    std::uint16_t otherAnnouncedPort_ = 0;
    const AvahiConnection::Id id_;
    std::list<sockaddr_in> undialled_;
    /// Those that have ended keep their notifier, which may not be destroyed while it signals.
    std::list<Attempt> attempts_;
    int pending_ = 0;
    bool isExhausted_ = false;
    bool isDenied_ = false;
    QTimer headStart_;
    std::optional<ResolveOutcome> outcome_;
    /// Leaves the connection's report before the handler gets the chance to destroy us.
    QTimer reportTimer_;
};

} // namespace larkmoor
