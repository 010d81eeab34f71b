/*
 * Switches playback between the local output and an AirPlay session, and turns what the session
 * reports into events for the application. Selecting an output first plays out and closes the open
 * session, then connects the new one and hands its queue to the router. Player events pass through
 * inspect, which resumes, pauses or flushes the session and remembers the paused position for the
 * time the session is closed. An empty session_ stands for no AirPlay output, and close_session
 * empties it before the teardown is awaited.
 */
#include "serve/output_control.h"

#include "airplay/session.h"
#include "base/async/blocking.h"
#include "base/log.h"
#include "serve/playback_watch.h"

#include <cmath>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using airplay::AirPlayError;
using airplay::AirPlaySession;
using base::Task;
using ipc::Envelope;
using ipc::Event;
using spotify::EngineCommand;

constexpr base::Logger logger{"corvane"};
constexpr auto tick_period = 2s;
constexpr auto longest_play_out = 2500ms;
constexpr std::uint32_t most_unplayable_in_a_row = 3;
constexpr float volume_range_db = 30;
constexpr float echo_tolerance = 0.005F;
constexpr auto report_interval = 200ms;

float to_decibels(float level) {
    // Levels map in a straight line onto 30 dB: 0.5 gives (0.5 - 1) * 30 = -15 dB, and 1 gives 0
    // dB. Level 0 takes the separate muted value instead of -30 dB.
    return level > 0 ? (level - 1) * volume_range_db : airplay::muted_db;
}

float to_level(float decibels) {
    // The inverse of to_decibels, clamped because a receiver may report outside the range: -15 dB
    // gives 0.5, while -40 dB gives -0.33 and so 0.
    return std::clamp(decibels / volume_range_db + 1, 0.F, 1.F);
}

std::string_view cause_of(const AirPlayError& error) {
    switch (error.kind) {
    case AirPlayError::Kind::PairingRequired:
    case AirPlayError::Kind::PairingRevoked: return "pairing_required";
    case AirPlayError::Kind::AccessRestricted: return "access_restricted";
    case AirPlayError::Kind::ClockPortsBusy: return "clock_ports_busy";
    case AirPlayError::Kind::ClockPortsDenied: return "clock_ports_denied";
    default: return "unreachable";
    }
}

} // namespace

OutputControl::OutputControl(std::string device_name, std::shared_ptr<audio::OutputRouter> router,
                             std::shared_ptr<airplay::PairingStore> pairings, base::Sender<EngineCommand> playback)
    : device_name_(std::move(device_name)),
      router_(std::move(router)),
      pairings_(std::move(pairings)),
      playback_(std::move(playback)) {}

Task<Outcome> OutputControl::select(ipc::Command::SelectOutput command) {
    // A level set for the previous output does not count for this one: until set_volume runs
    // again, follow_receiver ignores what the receiver reports.
    own_level_set_ = false;
    // The old session goes first, even if the same receiver is chosen again. As leave_airplay
    // switches the router to local, a connect that then fails leaves playback there.
    if (session_) {
        co_await leave_airplay();
    }
    if (const auto* receiver = std::get_if<ipc::OutputSelection::AirPlay>(&command.output.value)) {
        co_return co_await connect(*receiver, command.hold);
    }
    router_->set_local();
    co_return Outcome::ack(Event::output_changed("local", std::nullopt));
}

Task<Outcome> OutputControl::connect(ipc::OutputSelection::AirPlay receiver, bool hold) {
    const airplay::AirPlayTarget target{.host = receiver.host, .name = device_name_, .members = receiver.members};
    // Only the latest level matters, so a receiver that reports faster than they are read fills no queue.
    const auto report = [reports = reports_.sender](float decibels) { reports.replace(decibels); };
    // own_level_ survives a change of output, so the session starts from the last level known,
    // which is muted if none was ever set.
    auto session =
        co_await base::run_blocking([target, hold, report, store = pairings_, volume = to_decibels(own_level_)] {
            return AirPlaySession::connect(target, hold, report, *store, volume);
        });
    if (!session) {
        const AirPlayError& error = session.error();
        logger.error("airplay connect failed: {}", error);
        co_return Outcome::error("airplay_failed", "could not connect to the AirPlay receiver",
                                 Event::output_failed("airplay", receiver.name, cause_of(error), error.to_string()));
    }
    // A session can connect and still have a closed queue. It is then not stored, and the router
    // stays as it was.
    if ((*session)->pcm_queue()->closed()) {
        const auto error = AirPlayError::stream_stopped();
        logger.error("airplay stream unavailable: {}", error);
        co_return Outcome::error("airplay_failed", "the AirPlay stream could not start",
                                 Event::output_failed("airplay", receiver.name, cause_of(error), error.to_string()));
    }
    session_ = std::move(*session);
    // Hosts reported for an earlier session must not silence the news about this one.
    told_left_out_.clear();
    // The callback holds the session weakly, so the router does not keep a closed one alive
    // through it; after that it reads as nothing unplayed.
    router_->set_airplay(
        {session_->pcm_queue(), session_->controls(), [session = std::weak_ptr(session_)]() -> base::Duration {
             const auto held = session.lock();
             return held ? held->stream().unplayed() : base::Duration::zero();
         }});
    logger.info("output: airplay '{}'", receiver.name);
    co_return Outcome::ack(Event::output_changed("airplay", receiver.name));
}

Task<> OutputControl::leave_airplay() {
    router_->set_local();
    const auto deadline = base::now() + longest_play_out;
    // A paused session would never play its audio out, so it skips the wait. The flag is read on
    // every pass, so a pause during the wait ends it too; otherwise it lasts 2.5 seconds at most.
    while (!session_->controls()->paused) {
        session_->controls()->draining = true;
        if (session_->stream().unplayed() <= 0ns || base::now() >= deadline) {
            break;
        }
        co_await base::sleep_for(20ms);
    }
    co_await close_session();
}

Task<> OutputControl::close_session() {
    // Moving session_ into the closure empties the member before the wait begins, so nothing else
    // can use a session that is being torn down.
    rewind(co_await base::run_blocking([session = std::move(session_)] { return session->teardown(); }));
}

void OutputControl::rewind(base::Duration held) {
    if (const auto target = rewind_target(paused_at_, held)) {
        logger.info("airplay: paused session ended holding {}; taking playback back to {} ms",
                    base::format_duration(held), *target);
        playback_.send({.kind = EngineCommand::Seek, .position_ms = *target});
        // Kept as the paused position, so that closing another session during the same pause
        // starts from here.
        paused_at_ = target;
    }
}

Outcome OutputControl::release() {
    if (!session_) {
        return Outcome::error("no_held_output", "no held output to release");
    }
    session_->release();
    return Outcome::ack();
}

Task<Outcome> OutputControl::set_volume(float level) {
    // Stored before the receiver is asked and kept if it refuses, so the next connect uses this
    // level as well.
    own_level_ = level;
    own_level_set_ = true;
    // Reports from before this change describe the old level. Left waiting, they would pass for a
    // change made at the receiver and overwrite the new one. latest_report_ may hold one already
    // taken from the channel.
    while (reports_.receiver.try_recv()) {
    }
    latest_report_.reset();
    if (!session_) {
        co_return Outcome::ack();
    }
    const auto set =
        co_await base::run_blocking([session = session_, level] { return session->set_volume(to_decibels(level)); });
    if (!set) {
        logger.warn("airplay volume failed: {}", set.error());
        co_return Outcome::error("airplay_volume_failed", "the receiver rejected the volume change");
    }
    co_return Outcome::ack();
}

void OutputControl::inspect(const Envelope& event) {
    if (session_) {
        if (stale_audio_after(event)) {
            session_->controls()->discontinuity();
        }
        if (event.type == "player.playing") {
            session_->resume();
        } else if (event.type == "player.paused") {
            session_->pause();
        } else if (event.type == "player.track_changed" && event.field<bool>("continuous") == true) {
            session_->stream().mark_track_boundary();
        }
    }
    // Followed without a session too, so that one connected during a pause finds the position
    // known.
    paused_at_ = paused_position(event, paused_at_);
    unplayable_ = next_unplayable_count(event, unplayable_);
    // The third failure without a player.playing in between pauses. The count then starts again,
    // so it takes three more to send another pause.
    if (unplayable_ == most_unplayable_in_a_row) {
        logger.warn("{} tracks in a row could not be played; pausing rather than skipping through the queue",
                    unplayable_);
        unplayable_ = 0;
        playback_.send({EngineCommand::Pause});
    }
}

Task<float> OutputControl::receiver_report() {
    // The level is kept in a member while this waits, so that a cancelled wait loses nothing.
    if (!latest_report_) {
        // The channel never closes: its sender is a member too.
        latest_report_ = co_await reports_.receiver.recv();
    }
    // Waits out the rest of the 200 ms, then takes the newest level. If one was passed on at 0 ms
    // and others arrive at 50 and 120 ms, only the one from 120 ms is returned, at 200 ms.
    co_await base::sleep_until(last_report_ + report_interval);
    while (const auto later = reports_.receiver.try_recv()) {
        latest_report_ = later;
    }
    last_report_ = base::now();
    co_return *std::exchange(latest_report_, std::nullopt);
}

std::optional<Envelope> OutputControl::follow_receiver(float decibels) {
    if (!own_level_set_) {
        logger.debug("airplay: ignoring {} dB reported before our own level", decibels);
        return std::nullopt;
    }
    // An echo may come back slightly rounded. With our level at 0.5, a report of -14.9 dB gives
    // 0.503 and is ignored, while -14 dB gives 0.533 and is passed on.
    if (std::abs(to_level(decibels) - own_level_) > echo_tolerance) {
        logger.info("airplay: receiver reports {} dB, not ours", decibels);
        own_level_ = to_level(decibels);
        return Event::receiver_volume(own_level_);
    }
    return std::nullopt;
}

Task<> OutputControl::tick() const {
    return session_ ? base::sleep_until(next_tick_) : base::forever();
}

// Reads session_ unchecked, so it must only run after tick has fired, which takes a session.
Task<std::optional<Envelope>> OutputControl::check_stream() {
    next_tick_ = base::now() + tick_period;
    if (logger.enabled(base::LogLevel::Debug)) {
        logger.debug("airplay: {}", session_->summary());
    }
    if (stream_has_ended()) {
        co_return co_await give_up_stream();
    }
    // One at a time, as a tick carries one event.
    for (const auto& host : session_->left_out()) {
        // Each host is reported once per session; two that are left out together take two ticks.
        if (std::ranges::find(told_left_out_, host) == told_left_out_.end()) {
            logger.warn("airplay: {} would not start playing with the others; they play on without it", host);
            told_left_out_.push_back(host);
            co_return Event::member_lost(host, "it refused to start playing");
        }
    }
    co_return std::nullopt;
}

bool OutputControl::stream_has_ended() const {
    return session_ && session_->stats().stopped;
}

Task<Envelope> OutputControl::give_up_stream() {
    // Read now, because close_session empties session_.
    const bool refused = session_->stats().leader_refused;
    router_->set_unavailable();
    co_await close_session();
    // Queued behind any seek that close_session has sent.
    playback_.send({EngineCommand::Pause});
    logger.warn("airplay stream ended; output unavailable, playback paused");
    co_return refused ? Event::output_failed("airplay", std::nullopt, "refused_to_start", "it refused to start playing")
                      : Event::output_failed("airplay", std::nullopt, "unreachable", "stream_ended");
}

} // namespace corvane
