#pragma once

#include "base/bytes.h"
#include "base/descriptor.h"
#include "base/result.h"

#include <chrono>
#include <system_error>

namespace corvane::airplay {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

inline Instant now() {
    return std::chrono::steady_clock::now();
}

template <class T = void>
using IoResult = base::Result<T, std::error_code>;

/// This machine's address on the IPv4 route to the host, even if connections to it prefer IPv6; "0.0.0.0" when
/// the host has no IPv4 address. Blocks while the name is resolved.
IoResult<std::string> local_address(const std::string& host, std::uint16_t port);

/// A TCP connection without delay. Calls block, and fail with `timed_out` at their deadline.
class TcpStream {
public:
    /// Tries the host's addresses in turn, each for at most `limit`.
    static IoResult<TcpStream> connect(const std::string& host, std::uint16_t port, Duration limit);
    /// Takes over a connected socket.
    explicit TcpStream(base::Descriptor socket) : socket_(std::move(socket)) {}

    /// The address that the connection reached, as text.
    IoResult<std::string> peer_address() const;

    IoResult<> write_all(base::ByteView bytes, Instant deadline);
    /// How many bytes came: none when the peer has closed the connection.
    IoResult<std::size_t> read_some(std::span<std::uint8_t> buffer, Instant deadline);
    /// Ends the connection, and with it any call that waits. Safe from any thread.
    void interrupt();
    /// How much of what was written the peer has confirmed, even after the connection has ended. Not while
    /// another thread writes.
    IoResult<std::uint64_t> acknowledged() const;
    /// Keeps the kernel from waiting longer than that between two tries to send what the peer has not confirmed, so
    /// that the connection goes on soon after its link comes back. Not every kernel can be told.
    IoResult<> limit_back_off(std::chrono::milliseconds longest);
    /// What the path to the peer takes there and back: the shortest round trip that the kernel has measured in
    /// the last few minutes. Safe from any thread.
    IoResult<Duration> round_trip() const;

private:
    base::Descriptor socket_;
    std::uint64_t written_ = 0;
};

/// A UDP socket on every IPv4 interface, which shares its port with no other.
class UdpSocket {
public:
    struct Datagram {
        base::ByteView bytes;
        std::string source;
    };

    /// Port 0 takes any free one.
    static IoResult<UdpSocket> bind(std::uint16_t port);

    std::uint16_t port() const { return port_; }

    /// `interface` is one of this machine's addresses.
    IoResult<> set_membership(const std::string& group, const std::string& interface, bool member);
    /// Blocks for the next datagram, which is cut to the buffer's size.
    IoResult<Datagram> receive(std::span<std::uint8_t> buffer, Instant deadline);
    /// Ends a `receive` that waits, and every later one. Safe from any thread.
    void interrupt();

private:
    UdpSocket(base::Descriptor socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}

    base::Descriptor socket_;
    std::uint16_t port_;
};

} // namespace corvane::airplay
