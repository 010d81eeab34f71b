/*
 * Resolves one service, tries a TCP connection to it and reports a single outcome. The constructor
 * starts the resolver, whose answer leads to dial(); the socket's notifier then leads to
 * dialled(). Every path ends in finish(), which keeps the first outcome and arms the timer that
 * calls the handler, so the handler never runs inside the constructor.
 */
#include "Platform/Linux/AvahiProbe.h"

#include "Diagnostics/Log.h"
#include "Platform/Linux/AvahiEventLoop.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <utility>

namespace larkmoor {

AvahiProbe::AvahiProbe(const std::string& type, const std::string& name, ServiceDiscovery::OutcomeHandler handler)
    : handler_(std::move(handler)) {
    reportTimer_.setSingleShot(true);
    reportTimer_.callOnTimeout([this] {
        // Copies, since the handler may destroy us.
        const auto report = handler_;
        // Only finish() arms this timer, after setting outcome_, so there is a value to read.
        report(ResolveOutcome(*outcome_));
    });
    // A connecting socket turns writable on success and failure alike; SO_ERROR tells which, with
    // 0 for success.
    QObject::connect(&connected_, &QSocketNotifier::activated, [this] {
        int error = 0;
        socklen_t size = sizeof error;
        dialled(getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno);
    });

    const auto answered = [](AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                             const char*, const char*, const char*, const AvahiAddress* address, std::uint16_t port,
                             AvahiStringList*, AvahiLookupResultFlags, void* data) {
        auto& self = *static_cast<AvahiProbe*>(data);
        // The resolver keeps running and may answer again. A filled host_ marks that dialling has
        // begun.
        if (!self.host_.isEmpty()) {
            return;
        }
        if (event == AVAHI_RESOLVER_FOUND && address) {
            self.dial(*address, port);
        } else {
            self.finish({});
        }
    };
    // Without AVAHI_CLIENT_NO_FAIL an absent daemon makes this null, so the probe ends at once
    // instead of waiting.
    client_.reset(avahi_client_new(avahiEventLoop(), {}, nullptr, nullptr, nullptr));
    if (!client_ ||
        !avahi_service_resolver_new(client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, name.c_str(), type.c_str(),
                                    "local", AVAHI_PROTO_INET, AVAHI_LOOKUP_NO_TXT, answered, this)) {
        finish({});
    }
}

void AvahiProbe::dial(const AvahiAddress& address, std::uint16_t port) {
    std::array<char, AVAHI_ADDRESS_STR_MAX> text{};
    host_ = avahi_address_snprint(text.data(), text.size(), &address);
    if (address.proto != AVAHI_PROTO_INET) {
        qCCritical(Log::routeAirPlay, "resolved to IPv6 despite requesting IPv4: %s", text.data());
        finish({});
        return;
    }
    // Avahi gives the address in network byte order but the port in the host's, so the port alone
    // is converted.
    const sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {address.data.ipv4.address}};
    socket_ = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // EINPROGRESS is the normal answer of a non-blocking connect. Any other error is final, and no
    // notifier is needed for it.
    if (!socket_ ||
        (connect(socket_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS)) {
        dialled(errno);
        return;
    }
    connected_.setSocket(socket_.get());
    // Needed after setSocket, which leaves the notifier disabled.
    connected_.setEnabled(true);
}

// The notifier is disabled before the descriptor closes, as its number may soon belong to another
// file. The connection was only a test and is not kept.
void AvahiProbe::dialled(int error) {
    connected_.setEnabled(false);
    socket_.reset();
    if (error == 0) {
        finish({ResolveOutcome::Kind::resolved, host_});
    } else {
        // EPERM is this machine's policy at work. EACCES is not: it also comes from a prohibiting route.
        finish({.kind = error == EPERM ? ResolveOutcome::Kind::localNetworkDenied : ResolveOutcome::Kind::unreachable});
    }
}

void AvahiProbe::finish(ResolveOutcome outcome) {
    if (!outcome_) {
        outcome_ = std::move(outcome);
        reportTimer_.start();
    }
}

} // namespace larkmoor
