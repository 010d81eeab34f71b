/*
 * Gives the tests byte buffers from text, results as comparable strings, two joined streams and
 * hand-made clock messages.
 */
#pragma once

#include "airplay/ptp.h"

#include <gmock/gmock.h>
#include <sys/socket.h>

namespace corvane::airplay {

inline base::Bytes bytes(std::string_view text) {
    return base::to_bytes(base::as_bytes(text));
}

/// The error's text, or "ok".
template <class T, class E>
std::string outcome(const base::Result<T, E>& result) {
    // A result that holds an empty optional is "ok" too, as when a message is still incomplete.
    return result ? "ok" : result.error().to_string();
}

inline std::pair<TcpStream, TcpStream> connected_pair() {
    std::array<int, 2> ends{};
    // Uses EXPECT because ASSERT returns without a value, which this function cannot do.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    return {TcpStream(base::Descriptor(ends[0])), TcpStream(base::Descriptor(ends[1]))};
}

/// A PTP datagram of 64 bytes, built field by field.
struct Datagram {
    enum Type : std::uint8_t { Sync = 0, DelayRequest = 1, FollowUp = 8, Announce = 11 };

    base::Bytes bytes() const {
        using base::be_bytes;
        // The identity starts at byte 20, the sequence at 30, the time at 34 and the grandmaster
        // at 53. Only the low 6 bytes of the seconds are sent.
        return base::concat(base::Bytes{type, version, 0, 64, 0, 0, static_cast<std::uint8_t>(two_step ? 2 : 0)},
                            base::Bytes(13), be_bytes(source), base::Bytes(2), be_bytes(sequence), base::Bytes(2),
                            base::ByteView(be_bytes(seconds)).last(6), be_bytes(nanoseconds), base::Bytes(9),
                            be_bytes(grandmaster), base::Bytes(3));
    }

    // Designated initializers must name the fields in this order.
    Type type = Sync;
    std::uint8_t version = 2;
    bool two_step = false;
    ClockIdentity source = 1;
    std::uint16_t sequence = 0;
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    ClockIdentity grandmaster = 0;
};

} // namespace corvane::airplay
