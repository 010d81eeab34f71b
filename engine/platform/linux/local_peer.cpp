#include "platform/local_peer.h"

#include "base/descriptor.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <span>
#include <sys/socket.h>
#include <system_error>
#include <tuple>

namespace platform {
namespace {

struct DiagnosisRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

base::Error system_error(int number) {
    return base::Error::from(std::error_code(number, std::system_category()));
}

/// The peer's socket as the kernel names it: seen from there, the peer's end is the source.
base::Result<inet_diag_req_v2> request_for_peer_of(int connection) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
        return base::fail(base::Error::from_errno());
    }
    inet_diag_req_v2 request{.sdiag_family = static_cast<std::uint8_t>(local.ss_family),
                             .sdiag_protocol = IPPROTO_TCP,
                             .idiag_states = 1U << TCP_ESTABLISHED};
    auto& id = request.id;
    if (local.ss_family == AF_INET && peer.ss_family == AF_INET) {
        const auto& ours = reinterpret_cast<const sockaddr_in&>(local);
        const auto& theirs = reinterpret_cast<const sockaddr_in&>(peer);
        std::tie(id.idiag_sport, id.idiag_dport) = std::tuple(theirs.sin_port, ours.sin_port);
        std::memcpy(id.idiag_src, &theirs.sin_addr, sizeof theirs.sin_addr);
        std::memcpy(id.idiag_dst, &ours.sin_addr, sizeof ours.sin_addr);
    } else if (local.ss_family == AF_INET6 && peer.ss_family == AF_INET6) {
        const auto& ours = reinterpret_cast<const sockaddr_in6&>(local);
        const auto& theirs = reinterpret_cast<const sockaddr_in6&>(peer);
        std::tie(id.idiag_sport, id.idiag_dport) = std::tuple(theirs.sin6_port, ours.sin6_port);
        std::memcpy(id.idiag_src, &theirs.sin6_addr, sizeof theirs.sin6_addr);
        std::memcpy(id.idiag_dst, &ours.sin6_addr, sizeof ours.sin6_addr);
    } else {
        return base::fail(base::Error::invalid_argument("not a TCP connection over IP"));
    }
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

} // namespace

base::Result<uid_t> local_peer_owner(int connection) {
    const DiagnosisRequest request{
        .header = {.nlmsg_len = sizeof(DiagnosisRequest),
                   .nlmsg_type = SOCK_DIAG_BY_FAMILY,
                   .nlmsg_flags = NLM_F_REQUEST},
        .body = TRY(request_for_peer_of(connection)),
    };
    const base::Descriptor kernel(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    sockaddr_nl address{.nl_family = AF_NETLINK};
    if (!kernel || ::sendto(kernel.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&address),
                            sizeof address) != sizeof request) {
        return base::fail(base::Error::from_errno());
    }
    // The answer to one exact request is a single message: the socket, or an error.
    alignas(nlmsghdr) std::array<std::byte, 4096> reply{};
    ssize_t received = 0;
    while ((received = ::recv(kernel.get(), reply.data(), reply.size(), 0)) < 0 && errno == EINTR) {
    }
    if (received < 0) {
        return base::fail(base::Error::from_errno());
    }
    nlmsghdr header{};
    if (static_cast<std::size_t>(received) < sizeof header) {
        return base::fail(base::Error::data_loss("the kernel's answer is cut short"));
    }
    std::memcpy(&header, reply.data(), sizeof header);
    const auto payload = std::span(reply).first(static_cast<std::size_t>(received)).subspan(NLMSG_HDRLEN);
    if (header.nlmsg_type == NLMSG_ERROR && payload.size() >= sizeof(nlmsgerr)) {
        nlmsgerr error{};
        std::memcpy(&error, payload.data(), sizeof error);
        return base::fail(error.error < 0 ? system_error(-error.error)
                                          : base::Error::data_loss("the kernel's answer is empty"));
    }
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || payload.size() < sizeof(inet_diag_msg)) {
        return base::fail(base::Error::data_loss("the kernel's answer is not a socket"));
    }
    inet_diag_msg found{};
    std::memcpy(&found, payload.data(), sizeof found);
    if (found.idiag_state != TCP_ESTABLISHED) {
        return base::fail(base::Error::not_found("the other end is no longer connected"));
    }
    return static_cast<uid_t>(found.idiag_uid);
}

} // namespace platform
