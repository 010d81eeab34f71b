/*
 * Races connections to the addresses of one service and reports a single outcome. Each address
 * that the connection finds is queued, and `dialNext` dials the next one when the head start of
 * the last has run out or an attempt has failed. The first to connect settles the probe. Otherwise
 * it is settled once no more addresses are expected, none is queued and no attempt is pending. The
 * outcome is stored first and reaches the handler from a timer.
 */
#include "Platform/Linux/Avahi/AvahiProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

namespace larkmoor {
namespace {

/// A receiver on the local network answers within milliseconds.
constexpr std::chrono::milliseconds headStart{250};

} // namespace

AvahiProbe::AvahiProbe(AvahiConnection& connection, const std::string& type, const std::string& name,
                       std::uint16_t port, ServiceDiscovery::OutcomeHandler handler)
    : connection_(connection), handler_(std::move(handler)), port_(port), id_(connection.probe(type, name, *this)) {
    headStart_.setSingleShot(true);
    headStart_.callOnTimeout([this] { dialNext(); });
    reportTimer_.setSingleShot(true);
    reportTimer_.callOnTimeout([this] {
        // Copies, since the handler may destroy us.
        const auto report = handler_;
        report(ResolveOutcome(*outcome_));
    });
}

AvahiProbe::~AvahiProbe() {
    connection_.cancel(id_);
}

void AvahiProbe::found(std::uint32_t address, std::uint16_t port) {
    if (outcome_) {
        return;
    }
    // Kept only to explain a failure. If `port_` is 7000 and the service announces 7001, 7000 is
    // dialled, and 7001 is named should nothing accept.
    if (port != port_) {
        otherAnnouncedPort_ = port;
    }
    // The address is already in network byte order; the port is not.
    undialled_.push_back({.sin_family = AF_INET, .sin_port = htons(port_), .sin_addr = {address}});
    if (!headStart_.isActive()) {
        dialNext();
    }
}

void AvahiProbe::exhausted() {
    isExhausted_ = true;
    settleIfDone();
}

// An address that fails at once is passed over without a head start. The loop stops at the first
// attempt under way, and the timer or `dialled` comes back for the rest.
void AvahiProbe::dialNext() {
    while (!outcome_ && !undialled_.empty()) {
        const sockaddr_in peer = undialled_.front();
        undialled_.pop_front();
        FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket || (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
                        errno != EINPROGRESS)) {
            fail(errno);
            continue;
        }
        std::array<char, INET_ADDRSTRLEN> text{};
        // A socket becomes writable when its connection is made and also when it fails; `dialled`
        // tells which.
        auto connected = std::make_unique<QSocketNotifier>(socket.get(), QSocketNotifier::Write);
        Attempt& attempt =
            attempts_.emplace_back(QString::fromLatin1(inet_ntop(AF_INET, &peer.sin_addr, text.data(), text.size())),
                                   std::move(socket), std::move(connected));
        ++pending_;
        // The reference stays valid because `attempts_` is a list from which nothing is erased.
        QObject::connect(attempt.connected.get(), &QSocketNotifier::activated, [this, &attempt] { dialled(attempt); });
        headStart_.start(headStart);
        return;
    }
    settleIfDone();
}

void AvahiProbe::dialled(Attempt& attempt) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(attempt.socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
    }
    // Disabled before its descriptor is closed, since the notifier itself lives on.
    attempt.connected->setEnabled(false);
    attempt.socket.reset();
    --pending_;
    if (error == 0) {
        finish({ResolveOutcome::Kind::resolved, attempt.host});
        return;
    }
    fail(error);
    // With a failure there is nothing left to wait for, so the next address is dialled at once.
    headStart_.stop();
    dialNext();
}

void AvahiProbe::fail(int error) {
    // EPERM is this machine's policy at work. EACCES is not: it also comes from a prohibiting route.
    isDenied_ = isDenied_ || error == EPERM;
}

// A denial outranks another announced port, which outranks plain unreachability.
void AvahiProbe::settleIfDone() {
    if (!isExhausted_ || !undialled_.empty() || pending_ != 0) {
        return;
    }
    if (isDenied_) {
        finish({.kind = ResolveOutcome::Kind::localNetworkDenied});
    } else if (otherAnnouncedPort_ != 0) {
        finish({.kind = ResolveOutcome::Kind::otherPort, .announcedPort = otherAnnouncedPort_});
    } else {
        finish({.kind = ResolveOutcome::Kind::unreachable});
    }
}

// The first outcome stands. It closes the attempts still under way, and addresses that come later
// are ignored.
void AvahiProbe::finish(ResolveOutcome outcome) {
    if (outcome_) {
        return;
    }
    outcome_ = std::move(outcome);
    headStart_.stop();
    for (Attempt& attempt : attempts_) {
        attempt.connected->setEnabled(false);
        attempt.socket.reset();
    }
    // With its interval of zero the timer fires once control is back in the event loop.
    reportTimer_.start();
}

} // namespace larkmoor
