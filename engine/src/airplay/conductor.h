#pragma once

#include "airplay/session_context.h"
#include "airplay/timeline.h"

#include <map>
#include <span>

namespace corvane::airplay {

/// How long the stream's threads wait before they look at the controls again.
constexpr std::chrono::milliseconds stream_poll_interval{5};

/// Why a receiver did not accept a command.
struct Refusal {
    /// It answered, with a status other than success. Otherwise its link failed, which says nothing of whether it
    /// would play once the link is back.
    bool answered;
    std::string reason;
};

/// Why each receiver that did not accept a command refused it, by its place among the receivers.
using Refusals = std::map<std::size_t, Refusal>;

/// All receivers of a session, each at a place that it keeps. The first is the one that the session was opened
/// for, whose clock the others keep to.
class Receivers {
public:
    virtual ~Receivers() = default;

    virtual std::size_t count() const = 0;
    /// Sends the command to those at the places `to`, all at once, and blocks for the replies.
    virtual Refusals command(std::string_view method, const plist::Value& body, std::span<const std::size_t> to) = 0;
    /// Ends the part of that one in the stream for good: it gets no more audio, and is torn down. Blocks briefly.
    virtual void leave_out(std::size_t receiver) = 0;
};

/// The pump's word that the timeline must start again at `next`.
struct Report {
    enum class Kind { Flushed, Behind };

    bool operator==(const Report&) const = default;

    Kind kind;
    Position next;
};

using ReportQueue = base::BlockingQueue<Report>;

/// Decides when the receivers play what the pump sends them.
class Conductor {
public:
    Conductor(SessionContext& session, SharedTimeline& timeline, Receivers& receivers, SessionClock clock);

    /// Returns when the session stops or the reports end.
    void run(ReportQueue& reports);

    /// Has the receivers drop what they hold. The timeline restarts even if they refuse.
    void handle(const Report& report);
    /// Starts or pauses the receivers if the controls call for it.
    void decide(Instant instant);

private:
    /// Asks those at `to`, or all that take part, and returns those that refused.
    Refusals ask(std::string_view method, const plist::Value& body, Instant instant,
                 std::optional<std::vector<std::size_t>> to = {});
    /// Starts those that refused the anchor that the others play on, on the same timeline.
    void join_late(Instant instant, std::optional<NetworkTime> time, const Timeline& state);
    /// Counts on the refusals of a start by those `asked`, and leaves out those that refused too often, or ends the
    /// stream if that is the leader. Returns whether the stream goes on.
    bool count_refusals(std::span<const std::size_t> asked, const Refusals& refusals);
    /// Ends the stream for all, as the receiver that was chosen, whose clock any others keep to, will not play.
    void give_up_without_leader(const std::string& refusal);
    Duration link_allowance(const Timeline& state) const;

    SessionContext& session_;
    SharedTimeline& timeline_;
    Receivers& receivers_;
    SessionClock clock_;
    std::optional<Instant> last_refusal_;
    /// The places of the receivers that take part, in order.
    std::vector<std::size_t> taking_part_;
    /// Those that refused the last start, with how often in a row they answered that they would not. While the
    /// stream is anchored, those that take part and refused the anchor that the others play on.
    std::map<std::size_t, int> late_;
};

} // namespace corvane::airplay
