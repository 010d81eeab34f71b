#pragma once

#include "airplay/session_context.h"
#include "airplay/timeline.h"

namespace corvane::airplay {

/// How long the stream's threads wait before they look at the controls again.
constexpr std::chrono::milliseconds stream_poll_interval{5};

/// All receivers of a session.
class Receivers {
public:
    virtual ~Receivers() = default;

    /// Sends the command to each and blocks for the replies. The error names those that did not accept it.
    virtual Result<void, std::string> command(std::string_view method, const plist::Value& body) = 0;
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
    bool ask(std::string_view method, const plist::Value& body);

    SessionContext& session_;
    SharedTimeline& timeline_;
    Receivers& receivers_;
    SessionClock clock_;
    std::optional<Instant> last_refusal_;
};

} // namespace corvane::airplay
