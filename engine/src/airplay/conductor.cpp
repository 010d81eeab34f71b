#include "airplay/conductor.h"

#include "base/log.h"

#include <numeric>
#include <ranges>

namespace corvane::airplay {
namespace {

constexpr base::Logger logger{"corvane::airplay::stream"};
constexpr std::int32_t frames_to_start = sample_rate / 10;
constexpr std::chrono::seconds wait_after_refusal{1};
// The leads leave room for a round trip on a local network; a slower link gets the rest on top. One as slow as a
// second has more wrong with it than its delay.
constexpr std::chrono::milliseconds local_round_trip{10};
constexpr std::chrono::seconds longest_link_allowance{1};
/// A receiver that refuses to start this often while the others play is left out, so that it holds up no command.
/// The leader ends the stream instead.
constexpr int refusals_to_leave_out = 3;
constexpr std::size_t leader = 0;

std::string reasons(const Refusals& refusals) {
    std::string text;
    for (const auto& [_, refusal] : refusals) {
        text += (text.empty() ? "" : ", ") + refusal.reason;
    }
    return text;
}

} // namespace

Conductor::Conductor(SessionContext& session, SharedTimeline& timeline, Receivers& receivers, SessionClock clock)
    : session_(session),
      timeline_(timeline),
      receivers_(receivers),
      clock_(std::move(clock)),
      taking_part_(receivers.count()) {
    std::iota(taking_part_.begin(), taking_part_.end(), std::size_t{0});
}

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
    ask("FLUSHBUFFERED", flush_body(report.next), now());
    // The next anchor goes to all, those that refused the last one too.
    late_.clear();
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
        // Those that never started have nothing to pause.
        auto playing = taking_part_;
        std::erase_if(playing, [&](std::size_t receiver) { return late_.contains(receiver); });
        if (ask("SETRATEANCHORTIME", pause_body(), instant, playing).empty()) {
            timeline_.update([&](Timeline& timeline) { timeline.freeze(state.heard(time), Timeline::resume_lead); });
            late_.clear();
            ++session_.stats.pauses;
        }
    } else if (state.anchored() && !held && !late_.empty()) {
        join_late(instant, time, state);
    } else if (!state.anchored() && !held && time && state.ahead(time) >= frames_to_start) {
        const NetworkTime start = *time + (state.lead + link_allowance(state)).count();
        const auto asked = taking_part_;
        const auto refusals =
            ask("SETRATEANCHORTIME", start_body(state.anchor_rtp_time, clock_.identity, start), instant);
        if (!count_refusals(asked, refusals)) {
            return;
        }
        // One that refuses must not keep the others from playing: it joins them later, on their timeline.
        if (refusals.size() < asked.size()) {
            timeline_.update([&](Timeline& timeline) { timeline.anchor_time = start; });
            ++session_.stats.anchors;
        }
    }
}

void Conductor::join_late(Instant instant, std::optional<NetworkTime> time, const Timeline& state) {
    if (!time) {
        return;
    }
    const NetworkTime start = *time + (state.lead + link_allowance(state)).count();
    std::vector<std::size_t> late;
    for (const auto receiver : late_ | std::views::keys) {
        late.push_back(receiver);
    }
    count_refusals(late,
                   ask("SETRATEANCHORTIME", start_body(state.heard(start), clock_.identity, start), instant, late));
}

bool Conductor::count_refusals(std::span<const std::size_t> asked, const Refusals& refusals) {
    for (const auto receiver : asked) {
        const auto refused = refusals.find(receiver);
        if (refused == refusals.end()) {
            late_.erase(receiver);
            continue;
        }
        // Only a receiver that answers has said that it will not play. One whose link failed is no refusal: the
        // keep-alive finds out whether the link is lost, and ends the stream as unreachable if it is.
        auto& times = late_[receiver];
        if (!refused->second.answered || ++times < refusals_to_leave_out) {
            continue;
        }
        if (receiver == leader) {
            give_up_without_leader(refused->second.reason);
            return false;
        }
        logger.warn("airplay: playing on without a receiver that refused to start {} times: {}", refusals_to_leave_out,
                    refused->second.reason);
        late_.erase(receiver);
        std::erase(taking_part_, receiver);
        receivers_.leave_out(receiver);
    }
    return true;
}

void Conductor::give_up_without_leader(const std::string& refusal) {
    // It is the one that was chosen, and any others play on its clock's timeline, which nothing holds it to keep
    // once it is left out. The stream fails as a whole, as when it cannot be reached, and may be opened anew.
    logger.warn("airplay: the chosen receiver refused to start {} times: {}; ending the stream", refusals_to_leave_out,
                refusal);
    // Set first, so that whoever finds the stream stopped also finds why.
    session_.stats.leader_refused = true;
    session_.stats.stopped = true;
    session_.queue->close();
    late_.clear();
}

Duration Conductor::link_allowance(const Timeline& state) const {
    // The command reaches the receivers only after the link's own delay, which must not eat into the lead.
    return std::clamp<Duration>(state.link_round_trip - local_round_trip, Duration{}, longest_link_allowance);
}

Refusals Conductor::ask(std::string_view method, const plist::Value& body, Instant instant,
                        std::optional<std::vector<std::size_t>> to) {
    auto refusals = receivers_.command(method, body, to.value_or(taking_part_));
    if (refusals.empty()) {
        last_refusal_.reset();
    } else if (!session_.stopping.is_set()) {
        logger.warn("airplay: {} refused: {}", method, reasons(refusals));
        ++session_.stats.refused;
        last_refusal_ = instant;
    }
    return refusals;
}

} // namespace corvane::airplay
