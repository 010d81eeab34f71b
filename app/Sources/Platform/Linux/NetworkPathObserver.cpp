/*
 * Turns netlink notifications into a stream of network paths. A notification serves only as a
 * wake-up: the socket is emptied, the default routes are read again, and a path is sent if it
 * differs from the last one.
 */
#include "Platform/Linux/NetworkPathObserver.h"

#include "Diagnostics/Log.h"
#include "Platform/Linux/DefaultRoutes.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace larkmoor {

NetworkPathObserver::NetworkPathObserver() {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] {
        // What changed does not matter, nor that some of it was lost: the routes are read afresh.
        while (recv(notifications_.get(), nullptr, 0, 0) >= 0 || errno == ENOBUFS) {
        }
        // Reached once the non-blocking socket is empty; anything left unread would wake the
        // notifier again.
        refresh();
    });
}

void NetworkPathObserver::start() {
    if (notifications_) {
        return;
    }
    // IPv4 routes that go with their link or address get no notification of their own.
    const sockaddr_nl groups{.nl_family = AF_NETLINK,
                             .nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE};
    notifications_ = FileDescriptor(socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!notifications_ || bind(notifications_.get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        qCCritical(Log::appLifecycle, "could not observe the network: %s", qUtf8Printable(qt_error_string()));
        notifications_.reset();
        return;
    }
    notifier_.setSocket(notifications_.get());
    notifier_.setEnabled(true);
    // Read only after the socket is bound, so a change during the reading still brings a
    // notification.
    refresh();
}

void NetworkPathObserver::stop() {
    // The notifier lets go before the descriptor is closed, so it never watches a closed one.
    notifier_.setSocket(-1);
    notifications_.reset();
    // Forgotten so that the next start sends its path even if nothing has changed.
    lastPath_.reset();
}

void NetworkPathObserver::refresh() {
    const std::optional<std::vector<DefaultRoute>> routes = readDefaultRoutes();
    if (!routes) {
        return;
    }
    NetworkPathStatus path{.isSatisfied = !routes->empty()};
    for (const auto& [interface, gateway] : *routes) {
        path.interfaces.append(interface);
        if (!gateway.isEmpty()) {
            path.gateways.append(gateway);
        }
    }
    // Makes the order of the routes irrelevant: IPv4 and IPv6 routes over one interface leave its
    // name once.
    for (QStringList* list : {&path.interfaces, &path.gateways}) {
        list->sort();
        list->removeDuplicates();
    }
    if (path != lastPath_) {
        lastPath_ = path;
        paths_.send(path);
    }
}

} // namespace larkmoor
