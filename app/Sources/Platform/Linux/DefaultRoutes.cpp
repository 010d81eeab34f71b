/*
 * Asks the kernel over netlink for all its routes and picks out the default ones. Replies nest:
 * messages hold attributes, and a multipath attribute holds next hops with attributes of their
 * own; one splitter, records(), cuts all of them. Each hop on a running interface becomes an
 * entry. The list is returned only at the kernel's closing message, so a failure midway gives none
 * rather than a part.
 */
#include "Platform/Linux/DefaultRoutes.h"

#include "Async/FileDescriptor.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <array>
#include <cstring>
#include <span>

namespace larkmoor {
namespace {

using Bytes = std::span<const std::byte>;

// Copies, because the bytes need not be aligned for Value. A short payload leaves the rest zero:
// the 4 bytes of an IPv4 gateway fill the start of an in6_addr.
template <typename Value>
Value read(Bytes bytes) {
    Value value{};
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

/// Netlink's messages, attributes and next hops all are a header with the record's length, then a payload.
template <typename Header, typename Length>
std::vector<std::pair<Header, Bytes>> records(Bytes bytes, Length Header::* lengthField) {
    std::vector<std::pair<Header, Bytes>> result;
    while (bytes.size() >= sizeof(Header)) {
        const auto header = read<Header>(bytes);
        const std::size_t length = header.*lengthField;
        // The length counts the header. A smaller one, such as 0, would keep the loop in place,
        // and a larger one would run past the bytes.
        if (length < sizeof(Header) || length > bytes.size()) {
            break;
        }
        result.emplace_back(header, bytes.first(length).subspan(sizeof(Header)));
        // Records start at multiples of 4: after one of 10 bytes the next begins at 12. The last
        // may lack its padding, hence the minimum.
        bytes = bytes.subspan(std::min<std::size_t>(NLMSG_ALIGN(length), bytes.size()));
    }
    return result;
}

/// The interface's name, if it can carry traffic.
std::optional<QString> runningInterface(int socket, int index) {
    ifreq request{};
    request.ifr_ifindex = index;
    // The order matters: the first call finds the name by index, and the second finds the flags by
    // that name, overwriting the index, which shares their storage.
    if (ioctl(socket, SIOCGIFNAME, &request) != 0 || ioctl(socket, SIOCGIFFLAGS, &request) != 0 ||
        (request.ifr_flags & (IFF_RUNNING | IFF_LOOPBACK)) != IFF_RUNNING) {
        return std::nullopt;
    }
    return QString::fromUtf8(static_cast<const char*>(request.ifr_name));
}

// A route without a gateway attribute keeps an empty gateway. A multipath route with no interface
// of its own leaves the index at 0, which names no interface, so just its hops are added.
void collectHops(int socket, int family, int interfaceIndex, Bytes attributes, std::vector<DefaultRoute>& routes) {
    std::array<char, INET6_ADDRSTRLEN> gateway{};
    for (const auto& [attribute, value] : records(attributes, &rtattr::rta_len)) {
        if (attribute.rta_type == RTA_OIF) {
            interfaceIndex = read<int>(value);
        } else if (attribute.rta_type == RTA_GATEWAY) {
            const auto address = read<in6_addr>(value);
            inet_ntop(family, &address, gateway.data(), gateway.size());
        } else if (attribute.rta_type == RTA_MULTIPATH) {
            for (const auto& [hop, hopAttributes] : records(value, &rtnexthop::rtnh_len)) {
                collectHops(socket, family, hop.rtnh_ifindex, hopAttributes, routes);
            }
        }
    }
    if (const auto interface = runningInterface(socket, interfaceIndex)) {
        routes.push_back({*interface, QString::fromUtf8(gateway.data())});
    }
}

bool isDefault(const rtmsg& route) {
    // A VPN often claims the two halves of the address space rather than the whole.
    return (route.rtm_family == AF_INET || route.rtm_family == AF_INET6) && route.rtm_type == RTN_UNICAST &&
           route.rtm_dst_len <= 1;
}

} // namespace

std::optional<std::vector<DefaultRoute>> readDefaultRoutes() {
    // The route's family stays 0, which asks for every family at once.
    const struct {
        nlmsghdr header;
        rtmsg route;
    } request{
        .header = {.nlmsg_len = sizeof request, .nlmsg_type = RTM_GETROUTE, .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP}};
    const FileDescriptor kernel(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!kernel || send(kernel.get(), &request, sizeof request, 0) < 0) {
        return std::nullopt;
    }
    std::vector<DefaultRoute> routes;
    std::vector<std::byte> buffer(32'768);
    // A dump may span several datagrams, and each recv takes one.
    for (;;) {
        const ssize_t size = recv(kernel.get(), buffer.data(), buffer.size(), 0);
        if (size <= 0) {
            return std::nullopt;
        }
        for (const auto& [message, payload] : records(Bytes(buffer).first(size), &nlmsghdr::nlmsg_len)) {
            if (message.nlmsg_type == NLMSG_DONE) {
                return routes;
            }
            if (message.nlmsg_type != RTM_NEWROUTE || payload.size() < sizeof(rtmsg)) {
                return std::nullopt;
            }
            if (const auto route = read<rtmsg>(payload); isDefault(route)) {
                collectHops(kernel.get(), route.rtm_family, 0, payload.subspan(sizeof route), routes);
            }
        }
    }
}

} // namespace larkmoor
