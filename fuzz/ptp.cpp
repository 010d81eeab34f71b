// Input: datagrams, each after two bytes: the hundredths of a second since the last one, and its length.

#include "airplay/ptp.h"

#include "support/harness.h"

using namespace corvane::airplay;

// Replays datagrams from a single admitted address into a ClockTracker, on a clock that moves only
// by the pauses in the input. After each one it checks the lateness figures of an accepted message
// and the time of the chosen clock. Reading stops at the first datagram that is cut short.
void fuzz::exercise(Input input) {
    constexpr ClockIdentity receivers_own = 1;
    ClockTracker tracker;
    tracker.admit(std::vector<std::string>{"192.0.2.1"}, receivers_own);
    Instant arrival{std::chrono::hours(1)};
    base::ByteReader reader(input);
    while (const auto head = reader.array<2>()) {
        const auto [pause, length] = *head;
        const auto datagram = reader.take(length);
        if (!datagram) {
            break;
        }
        // A pause of 255 adds 2550 ms, and 0 lets two datagrams arrive at the same instant.
        arrival += std::chrono::milliseconds(10 * pause);
        if (tracker.ingest(*datagram, "192.0.2.1", arrival)) {
            const auto lateness = tracker.lateness(PtpMessage::parse(*datagram).value().source).value();
            require(Duration::zero() <= lateness.median && lateness.median <= lateness.maximum,
                    "no message is faster than the fastest");
        }
        if (const auto choice = tracker.choose(receivers_own, arrival)) {
            const auto time = tracker.time_at(choice->identity, arrival);
            const auto later = tracker.time_at(choice->identity, arrival + std::chrono::seconds(1));
            // Either time may be missing. Only when both are known must the later one be greater.
            require(!time || !later || *later > *time, "a clock never wraps around");
        }
    }
    std::ignore = tracker.describe();
}
