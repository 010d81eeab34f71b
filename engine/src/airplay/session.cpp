#include "airplay/session.h"

#include "airplay/ptp_ports.h"
#include "airplay/spawn.h"
#include "airplay/uuid.h"
#include "base/log.h"

#include <future>
#include <ranges>

namespace corvane::airplay {
namespace {

constexpr base::Logger logger{"corvane::airplay::session"};
constexpr std::chrono::milliseconds clock_poll_interval{50};
/// How long a receiver's teardown holds up the next one's. Those that answer do so within it, which keeps the order.
constexpr std::chrono::milliseconds teardown_turn{250};

/// Receivers that merely share a group with the leader are not part of its session.
std::vector<std::string> members_to_join(const AirPlayTarget& target, const std::optional<std::string>& home_theater) {
    if (!home_theater) {
        if (!target.members.empty()) {
            logger.info("airplay: {} is no home theater; its group's other receivers are left alone", target.host);
        }
        return {};
    }
    if (target.members.empty()) {
        logger.warn("airplay: {} leads home theater {} and no receiver of it was found; the leader renders nothing "
                    "streamed to it, so expect silence",
                    target.host, *home_theater);
    } else {
        logger.info("airplay: {} leads home theater {}; streaming to {} of its receivers too", target.host,
                    *home_theater, target.members.size());
    }
    return target.members;
}

std::string describe(const std::optional<Lateness>& lateness) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    return lateness ? fmt::format("{:.1f}/{:.1f}ms", Milliseconds(lateness->median).count(),
                                  Milliseconds(lateness->maximum).count())
                    : "none";
}

} // namespace

Result<std::unique_ptr<AirPlaySession>, AirPlayError>
AirPlaySession::connect(const AirPlayTarget& target, bool hold, const VolumeListener& on_volume, PairingStore& store,
                        float start_volume_db, const Timing& timing) {
    TRY(PtpPorts::shared().wait_until_ready(timing.clock_ports));
    std::unique_ptr<AirPlaySession> session(new AirPlaySession(timing));
    session->controls()->hold = hold;
    if (const auto opened = session->open(target, on_volume, store, start_volume_db); !opened) {
        session->close();
        return fail(opened.error());
    }
    return session;
}

AirPlaySession::~AirPlaySession() {
    context_.stop();
    for (auto& leg : legs_) {
        leg.interrupt();
    }
}

Result<void, AirPlayError> AirPlaySession::open(const AirPlayTarget& target, const VolumeListener& on_volume,
                                                PairingStore& store, float start_volume_db) {
    const auto group = target.members.empty() ? std::nullopt : std::optional(upper_case_uuid());
    auto leader =
        TRY(open_leg({target.host, target.port, target.name, false, group}, tracker_, store, context_.timing.request));
    const auto members = members_to_join(target, leader.home_theater);
    const auto receivers_own = *leader.clock;
    // The volume of a home theater is that of its members.
    legs_.emplace_back(context_, std::move(leader), members.empty() ? on_volume : nullptr);

    const auto clock = TRY(wait_for_clock(receivers_own));
    for (const auto& host : members) {
        TRY(add_member({host, receiver_port, target.name, true, group}, on_volume, store));
    }
    TRY(set_volume(start_volume_db));
    return start_stream(clock);
}

Result<void, AirPlayError> AirPlaySession::add_member(const LegPlan& plan, const VolumeListener& on_volume,
                                                      PairingStore& store) {
    auto member = open_leg(plan, tracker_, store, context_.timing.request);
    if (!member) {
        return fail(AirPlayError::member(plan.host, member.error()));
    }
    logger.info("airplay: {} plays for {}: home theater {}, its own clock {}", plan.host, legs_.front().host(),
                member->home_theater.value_or("unnamed"),
                member->clock ? fmt::format("{:016x}", *member->clock) : "unnamed");
    legs_.emplace_back(context_, std::move(*member), on_volume);
    return {};
}

Result<ClockIdentity, AirPlayError> AirPlaySession::wait_for_clock(ClockIdentity receivers_own) {
    const auto limit = context_.timing.clock;
    const auto deadline = now() + limit;
    while (true) {
        if (const auto choice = tracker_->choose(receivers_own, now())) {
            logger.info("airplay: clock: receiver's own {:016x}; {}; anchoring to {:016x} ({})", receivers_own,
                        tracker_->describe(), choice->identity, choice->reason_name());
            return choice->identity;
        }
        if (now() > deadline) {
            logger.warn("airplay: no PTP clock locked in {}; receiver's own {:016x}; {}", base::format_duration(limit),
                        receivers_own, tracker_->describe());
            return fail(AirPlayError::clock_timeout(limit));
        }
        std::this_thread::sleep_for(clock_poll_interval);
    }
}

Result<void, AirPlayError> AirPlaySession::start_stream(ClockIdentity clock) {
    std::vector<DataLeg> data_legs;
    std::vector<std::string> destinations;
    for (const auto& leg : legs_) {
        data_legs.push_back(TRY(leg.connect_data()));
        destinations.push_back(fmt::format("{} data={}", leg.host(), leg.data_port()));
    }
    if (context_.stats.stopped) {
        return fail(AirPlayError::stream_stopped());
    }
    stream_.emplace(context_, std::move(data_legs), links_, SessionClock{tracker_, clock});
    logger.info("airplay: streaming to {} on clock {:016x}", fmt::to_string(fmt::join(destinations, ", ")), clock);
    return {};
}

Result<void, AirPlayError> AirPlaySession::set_volume(float decibels) {
    const bool audible = decibels > muted_db;
    controls()->muted = !audible;
    // Adding zero turns a negative zero into a positive one.
    const auto body = fmt::format("volume: {:.6f}\r\n", audible ? std::clamp(decibels, -30.0F, 0.0F) + 0.0F : muted_db);
    const Request request{
        .method = "SET_PARAMETER", .content_type = "text/parameters", .body = base::to_bytes(base::as_bytes(body))};

    Result<void, AirPlayError> outcome;
    for (const auto& leg : legs_) {
        if ((leg.is_member() || legs_.size() == 1) && !leg.is_left_out()) {
            if (const auto reply = leg.link().request(request); !reply && outcome) {
                outcome = fail(reply.error());
            }
        }
    }
    return outcome;
}

void AirPlaySession::pause() {
    if (!controls()->paused.exchange(true)) {
        logger.debug("airplay: paused");
    }
}

void AirPlaySession::resume() {
    if (controls()->paused.exchange(false)) {
        logger.debug("airplay: resumed");
    }
}

void AirPlaySession::release() {
    if (controls()->hold.exchange(false)) {
        logger.info("airplay: released, playing what is held");
    }
}

Duration AirPlaySession::teardown() {
    close();
    const auto kept = stream_->kept_for_resume();
    logger.info("airplay: torn down");
    return kept;
}

void AirPlaySession::close() {
    context_.stop();
    PtpPorts::shared().detach();
    // Members first, the leader last. One that no longer answers must not hold up the others' teardowns until
    // their keep-alives are overdue, so each has a turn of its own, and all are waited for at the end.
    std::vector<std::jthread> teardowns;
    for (auto leg = legs_.rbegin(); leg != legs_.rend(); ++leg) {
        std::promise<void> done;
        const auto finished = done.get_future();
        teardowns.push_back(spawn("airplay-bye", "teardown",
                                  [&leg = *leg, limit = context_.timing.teardown, done = std::move(done)] mutable {
                                      leg.tear_down(limit);
                                      done.set_value();
                                  }));
        finished.wait_for(teardown_turn);
    }
}

std::string AirPlaySession::summary() const {
    const auto& counts = context_.stats;
    return fmt::format("receivers={} {} packets={} underruns={} anchors={} pauses={} flushes={} flushed={} "
                       "restarts={} refused={} keepalive={} events={} ptp_late={} running={}",
                       legs_.size(), stream_->summary(), counts.packets.load(), counts.underruns.load(),
                       counts.anchors.load(), counts.pauses.load(), counts.flushes.load(), counts.flushed.load(),
                       counts.restarts.load(), counts.refused.load(), counts.keepalive.load(), counts.events.load(),
                       describe(tracker_->lateness(stream_->clock().identity)), !counts.stopped);
}

std::vector<std::string> AirPlaySession::left_out() const {
    std::vector<std::string> hosts;
    for (const auto& leg : legs_) {
        if (leg.is_left_out()) {
            hosts.push_back(leg.host());
        }
    }
    return hosts;
}

std::string AirPlaySession::status_report() const {
    std::vector<std::string> entries;
    for (const auto& leg : legs_ | std::views::filter([](const Leg& leg) { return !leg.is_left_out(); })) {
        const auto flags = leg.link().status_flags();
        entries.push_back(flags ? fmt::format("{}=0x{:X}", leg.host(), *flags) : leg.host() + "=?");
    }
    return fmt::to_string(fmt::join(entries, " "));
}

} // namespace corvane::airplay
