#include "airplay/socket.h"

#include "base/handle.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h> // Its tcp_info, unlike the C library's, has the least round trip.
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace corvane::airplay {
namespace {

using base::fail;

class ResolverCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "resolver"; }
    std::string message(int code) const override { return gai_strerror(code); }
};

auto last_error() {
    return fail(std::error_code(errno, std::generic_category()));
}

IoResult<> checked(int status) {
    if (status < 0) {
        return last_error();
    }
    return {};
}

IoResult<base::Descriptor> open_socket(int family, int type) {
    base::Descriptor socket(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        return last_error();
    }
    return socket;
}

IoResult<> wait_until_ready(const base::Descriptor& socket, short events, Instant deadline) {
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now()).count();
        if (left <= 0) {
            return fail(std::make_error_code(std::errc::timed_out));
        }
        pollfd request{.fd = socket.get(), .events = events};
        const int ready = ::poll(&request, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
        if (ready > 0) {
            return {};
        }
        if (ready < 0 && errno != EINTR) {
            return last_error();
        }
    }
}

bool would_block() {
    return errno == EAGAIN || errno == EINTR;
}

IoResult<base::Descriptor> connect_to(const addrinfo& address, Instant deadline) {
    auto socket = TRY(open_socket(address.ai_family, SOCK_STREAM));
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) < 0 && errno != EINPROGRESS) {
        return last_error();
    }
    TRY(wait_until_ready(socket, POLLOUT, deadline));
    int error = 0;
    socklen_t size = sizeof error;
    TRY(checked(::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size)));
    if (error != 0) {
        return fail(std::error_code(error, std::generic_category()));
    }
    const int on = 1;
    TRY(checked(::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)));
    return socket;
}

IoResult<sockaddr_in> local_endpoint(const base::Descriptor& socket) {
    sockaddr_in endpoint{};
    socklen_t size = sizeof endpoint;
    TRY(checked(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&endpoint), &size)));
    return endpoint;
}

std::string dotted(in_addr address) {
    std::array<char, INET_ADDRSTRLEN> text;
    return ::inet_ntop(AF_INET, &address, text.data(), text.size());
}

using Addresses = base::Handle<addrinfo, freeaddrinfo>;

IoResult<Addresses> resolve(const std::string& host, std::uint16_t port) {
    const addrinfo wanted{.ai_flags = AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &wanted, &found)) {
        static const ResolverCategory category;
        return fail(std::error_code(status, category));
    }
    return Addresses(found);
}

} // namespace

IoResult<std::string> local_address(const std::string& host, std::uint16_t port) {
    const auto addresses = TRY(resolve(host, port));
    const auto socket = TRY(open_socket(AF_INET, SOCK_DGRAM));
    for (const auto* address = addresses.get(); address; address = address->ai_next) {
        // Connecting a datagram socket picks the route and sends nothing.
        if (address->ai_family == AF_INET && ::connect(socket.get(), address->ai_addr, address->ai_addrlen) == 0) {
            break;
        }
    }
    return dotted(TRY(local_endpoint(socket)).sin_addr);
}

IoResult<TcpStream> TcpStream::connect(const std::string& host, std::uint16_t port, Duration limit) {
    const auto addresses = TRY(resolve(host, port));
    std::error_code error;
    for (const auto* address = addresses.get(); address; address = address->ai_next) {
        auto socket = connect_to(*address, now() + limit);
        if (socket) {
            return TcpStream(std::move(*socket));
        }
        error = socket.error();
    }
    return fail(error);
}

IoResult<std::string> TcpStream::peer_address() const {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    TRY(checked(::getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &size)));
    if (peer.ss_family == AF_INET) {
        return dotted(reinterpret_cast<const sockaddr_in&>(peer).sin_addr);
    }
    std::array<char, INET6_ADDRSTRLEN> text;
    return ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text.data(), text.size());
}

IoResult<> TcpStream::write_all(base::ByteView bytes, Instant deadline) {
    while (!bytes.empty()) {
        const auto sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            written_ += static_cast<std::uint64_t>(sent);
            bytes = bytes.subspan(sent);
        } else if (would_block()) {
            TRY(wait_until_ready(socket_, POLLOUT, deadline));
        } else {
            return last_error();
        }
    }
    return {};
}

IoResult<std::size_t> TcpStream::read_some(std::span<std::uint8_t> buffer, Instant deadline) {
    while (true) {
        TRY(wait_until_ready(socket_, POLLIN, deadline));
        if (const auto count = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT); count >= 0) {
            return count;
        }
        if (!would_block()) {
            return last_error();
        }
    }
}

void TcpStream::interrupt() {
    ::shutdown(socket_.get(), SHUT_RDWR);
}

IoResult<> TcpStream::limit_back_off(std::chrono::milliseconds longest) {
    // Linux has it from 6.15 on, where its headers may not say so yet.
    constexpr int longest_retransmission_timeout = 44;
    const int milliseconds = static_cast<int>(longest.count());
    return checked(
        ::setsockopt(socket_.get(), IPPROTO_TCP, longest_retransmission_timeout, &milliseconds, sizeof milliseconds));
}

IoResult<Duration> TcpStream::round_trip() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    TRY(checked(::getsockopt(socket_.get(), IPPROTO_TCP, TCP_INFO, &info, &size)));
    // The smoothed round trip and its variation also count the time that the peer holds back its
    // acknowledgements and that a busy machine takes to send them: on a local network with a few streams that
    // is several milliseconds, where the path itself takes microseconds. The least round trip seen is the path's.
    return std::chrono::microseconds(info.tcpi_min_rtt);
}

IoResult<std::uint64_t> TcpStream::acknowledged() const {
    // The bytes that the socket still holds for the peer: unsent, or sent and not yet acknowledged.
    int held = 0;
    TRY(checked(::ioctl(socket_.get(), SIOCOUTQ, &held)));
    return written_ - std::min(written_, static_cast<std::uint64_t>(std::max(held, 0)));
}

IoResult<UdpSocket> UdpSocket::bind(std::uint16_t port) {
    auto socket = TRY(open_socket(AF_INET, SOCK_DGRAM));
    // No SO_REUSEADDR: with it a second program could bind the same port, and neither would notice.
    const sockaddr_in endpoint{.sin_family = AF_INET, .sin_port = htons(port)};
    TRY(checked(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint)));
    const auto bound = TRY(local_endpoint(socket));
    return UdpSocket(std::move(socket), ntohs(bound.sin_port));
}

IoResult<> UdpSocket::set_membership(const std::string& group, const std::string& interface, bool member) {
    const ip_mreq request{{::inet_addr(group.c_str())}, {::inet_addr(interface.c_str())}};
    return checked(::setsockopt(socket_.get(), IPPROTO_IP, member ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                                sizeof request));
}

IoResult<UdpSocket::Datagram> UdpSocket::receive(std::span<std::uint8_t> buffer, Instant deadline) {
    TRY(wait_until_ready(socket_, POLLIN, deadline));
    sockaddr_in source{};
    socklen_t size = sizeof source;
    const auto count =
        ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &size);
    if (count < 0) {
        return last_error();
    }
    return Datagram{buffer.first(count), dotted(source.sin_addr)};
}

void UdpSocket::interrupt() {
    ::shutdown(socket_.get(), SHUT_RD);
}

} // namespace corvane::airplay
