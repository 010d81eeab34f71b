#include "airplay/conductor.h"

#include "base/log.h"

namespace corvane::airplay {
namespace {

constexpr base::Logger logger{"corvane::airplay::stream"};
constexpr std::int32_t frames_to_start = sample_rate / 10;
constexpr std::chrono::seconds wait_after_refusal{1};
// The leads leave room for a round trip on a local network; a slower link gets the rest on top. One as slow as a
// second has more wrong with it than its delay.
constexpr std::chrono::milliseconds local_round_trip{10};
constexpr std::chrono::seconds longest_link_allowance{1};

} // namespace

Conductor::Conductor(SessionContext& session, SharedTimeline& timeline, Receivers& receivers, SessionClock clock)
    : session_(session), timeline_(timeline), receivers_(receivers), clock_(std::move(clock)) {}

void Conductor::run(ReportQueue& reports) {
    while (true) {
        const auto report = reports.pop_for(stream_poll_interval);
        if (reports.closed() || session_.stopping.is_set()) {
            return;
        }
        if (report) {
            handle(*report);
        } else {
            decide(now());
        }
    }
}

void Conductor::handle(const Report& report) {
    ++(report.kind == Report::Kind::Behind ? session_.stats.restarts : session_.stats.flushes);
    ask("FLUSHBUFFERED", flush_body(report.next));
    timeline_.update([&](Timeline& timeline) { timeline.freeze(report.next.rtp_time, Timeline::start_lead); });
}

void Conductor::decide(Instant instant) {
    if (last_refusal_ && instant - *last_refusal_ < wait_after_refusal) {
        return;
    }
    const auto time = clock_.tracker->time_at(clock_.identity, instant);
    const bool held = session_.controls->hold || session_.controls->paused;
    const auto state = timeline_.read();

    if (state.anchored() && held) {
        if (ask("SETRATEANCHORTIME", pause_body())) {
            timeline_.update([&](Timeline& timeline) { timeline.freeze(state.heard(time), Timeline::resume_lead); });
            ++session_.stats.pauses;
        }
    } else if (!state.anchored() && !held && time && state.ahead(time) >= frames_to_start) {
        // The command reaches the receivers only after the link's own delay, which must not eat into the lead.
        const auto allowance =
            std::clamp<Duration>(state.link_round_trip - local_round_trip, Duration{}, longest_link_allowance);
        const NetworkTime start = *time + (state.lead + allowance).count();
        if (ask("SETRATEANCHORTIME", start_body(state.anchor_rtp_time, clock_.identity, start))) {
            timeline_.update([&](Timeline& timeline) { timeline.anchor_time = start; });
            ++session_.stats.anchors;
        }
    }
}

bool Conductor::ask(std::string_view method, const plist::Value& body) {
    const auto accepted = receivers_.command(method, body);
    if (accepted) {
        last_refusal_.reset();
    } else if (!session_.stopping.is_set()) {
        logger.warn("airplay: {} refused: {}", method, accepted.error());
        ++session_.stats.refused;
        last_refusal_ = now();
    }
    return accepted.has_value();
}

} // namespace corvane::airplay
