#pragma once

#include "airplay/socket.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

// Follows the PTP (IEEE 1588 version 2) clocks of the network by listening alone.
namespace corvane::airplay {

using ClockIdentity = std::uint64_t;
/// Nanoseconds on a PTP clock's timeline.
using NetworkTime = std::uint64_t;

struct PtpMessage {
    enum class Kind { OneStepSync, TwoStepSync, FollowUp, Announce };

    /// Nothing for a datagram that is short, or of another version or type.
    static std::optional<PtpMessage> parse(base::ByteView datagram);

    Kind kind;
    ClockIdentity source;
    std::uint16_t sequence;
    /// Of a one-step Sync or a Follow_Up.
    NetworkTime timestamp = 0;
    /// Of an Announce.
    ClockIdentity grandmaster = 0;
};

/// How much longer a clock's messages took than the fastest of them.
struct Lateness {
    Duration median;
    Duration maximum;
};

/// One remote clock. Its offset is that of the recent sample which travelled fastest.
class Clock {
public:
    explicit Clock(ClockIdentity identity) : identity_(identity) {}

    /// Whether the message completed a sample.
    bool hear(const PtpMessage& message, std::string source_address, Instant arrival);

    ClockIdentity identity() const { return identity_; }
    Instant last_heard() const { return last_heard_; }
    std::uint64_t count() const { return count_; }
    bool usable() const { return count_ >= 3; }
    std::optional<NetworkTime> time_at(Instant instant) const;
    std::optional<Lateness> lateness() const;
    std::string describe() const;

private:
    struct Sample {
        Instant arrival;
        __int128 offset;
    };
    struct PendingSync {
        std::uint16_t sequence;
        Instant arrival;
    };
    struct EarlyFollowUp {
        std::uint16_t sequence;
        NetworkTime timestamp;
        Instant arrival;
    };

    void apply(NetworkTime remote, Instant local);

    ClockIdentity identity_;
    std::string heard_from_;
    Instant last_heard_;
    std::deque<Sample> samples_;
    __int128 offset_ = 0;
    std::optional<PendingSync> pending_;
    /// A Follow_Up read before the Sync it belongs to.
    std::optional<EarlyFollowUp> early_follow_up_;
    std::uint64_t count_ = 0;
};

enum class Choice { ReceiversOwn, Grandmaster, MostHeard };

struct ClockChoice {
    std::string_view reason_name() const;
    bool operator==(const ClockChoice&) const = default;

    ClockIdentity identity;
    Choice reason;
};

/// The clocks that the session's receivers are heard to send. Safe from any thread.
class ClockTracker {
public:
    /// Hears a receiver from now on at its `addresses`, of which only the first few count, and always keeps a
    /// place for its own `clock`.
    void admit(std::span<const std::string> addresses, std::optional<ClockIdentity> clock);

    /// Whether the datagram completed a sample of some clock. Datagrams from other addresses are not heard.
    bool ingest(base::ByteView datagram, std::string source_address, Instant arrival);

    /// The clock to play by: the receiver's own as soon as it is usable. Another is chosen only after the
    /// receiver's has had a while longer, counted from the first call that found one.
    std::optional<ClockChoice> choose(ClockIdentity receivers_own, Instant instant);

    /// Nothing until the clock is usable.
    std::optional<NetworkTime> time_at(ClockIdentity identity, Instant instant) const;
    std::optional<Lateness> lateness(ClockIdentity identity) const;
    std::string describe() const;

private:
    const Clock* find(ClockIdentity identity) const;
    /// Whether a clock not tracked yet may have a place, which is then free.
    bool make_room(ClockIdentity identity, Instant arrival);
    bool is_receivers_own(ClockIdentity identity) const;
    std::optional<ClockChoice> best(ClockIdentity receivers_own) const;

    mutable std::mutex mutex_;
    std::vector<std::string> receivers_;
    std::vector<ClockIdentity> receivers_clocks_;
    std::vector<Clock> clocks_;
    std::optional<ClockIdentity> grandmaster_;
    std::optional<Instant> first_candidate_;
};

/// The clock that a session plays by.
struct SessionClock {
    std::optional<NetworkTime> now() const { return tracker->time_at(identity, airplay::now()); }

    std::shared_ptr<const ClockTracker> tracker;
    ClockIdentity identity;
};

} // namespace corvane::airplay
