/*
 * Supervises a started session until it ends and tells the caller how it ended. One loop waits for
 * the device, the health tick, connection checks, player events, commands and envelopes whose time
 * has come, and handles one of them per pass. Player events first update what is held and whether
 * the device is active, then pass through the translator and the herald to the application. After
 * the loop the device gets a chance to say goodbye before the session is closed.
 */
#include "spotify/live_session.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_core/dealer/manager.h"
#include "castora_playback/player.h"
#include "ipc/event.h"
#include "spotify/auth.h"

namespace corvane::spotify {
namespace {

using namespace std::chrono_literals;
namespace event = castora_playback::event;
using base::format_duration;
using castora_connect::Spirc;
using ipc::Event;

constexpr base::Logger logger{"corvane::spotify::connect"};
constexpr auto tick_period = 250ms;
constexpr auto close_limit = 500ms;

// Takes the session by value, so the coroutine keeps its own handle when `retire` detaches it and
// returns.
base::Task<> close(castora_core::Session session) {
    co_await session.dealer().close();
    session.shutdown();
}

} // namespace

base::Task<> retire(castora_core::Session session) {
    auto closing = base::spawn(close(session));
    if (!co_await base::timeout(close_limit, closing.join())) {
        logger.warn("dealer close exceeded {}; finishing it detached", format_duration(close_limit));
        closing.detach();
    }
    // Needed when the close has hung and not reached its own shutdown; after a timely close it is
    // the second call.
    session.shutdown();
}

LiveSession::LiveSession(const SessionOptions& options, SessionLinks& links, castora_core::Session session,
                         Spirc::Started device, std::shared_ptr<castora_playback::Player> player,
                         base::Receiver<castora_playback::PlayerEvent> player_events)
    : options_(options),
      links_(links),
      session_(std::move(session)),
      spirc_(std::move(device.spirc)),
      device_loop_(base::spawn(std::move(device.task))),
      player_(std::move(player)),
      player_events_(std::move(player_events)) {}

base::Task<RunOutcome> LiveSession::supervise(std::optional<HeldPlayback> resume) {
    if (resume) {
        logger.info("rebuilt after a drop while {}; requesting the playback back",
                    resume->playing ? "playing" : "paused");
        // A paused playback comes back paused, and the next Play from any client resumes it.
        const bool requested = spirc_.transfer({}, resume->place).has_value();
        // `on_player_event` starts playback when the transfer arrives and this flag is set. A
        // paused playback leaves it false, so it arrives without a play.
        transfer_requested_ = requested && resume->playing;
        if (!requested) {
            logger.warn("could not request the playback back");
        }
    }
    const RunOutcome outcome = co_await watch();
    if (spirc_.shutdown()) {
        // The device tells Spotify that it has gone only if its loop gets to run.
        co_await base::timeout(Spirc::farewell_limit + tick_period, device_loop_.join());
    }
    co_await retire(session_);
    co_return outcome;
}

base::Task<RunOutcome> LiveSession::watch() {
    base::Instant next_tick = base::now();
    while (true) {
        // Asked anew in each pass, since the last event may have added, released or delayed what
        // waits.
        const auto heard_at = herald_.next_release();
        const auto [ended, tick, check, player_event, command, heard] = co_await base::first_of(
            device_loop_.join(), base::sleep_until(next_tick), links_.connection_check.wait(), player_events_.recv(),
            links_.commands.recv(), heard_at ? base::sleep_until(*heard_at) : base::forever());
        if (ended) {
            logger.info("spirc task ended");
            // Called even after a sign-out, so the application hears of the disconnect; the result
            // is then replaced by a stop, which carries no playback to resume.
            const RunOutcome outcome = lost();
            co_return signed_out_ ? RunOutcome{RunOutcome::Stopped} : outcome;
        }
        if (tick) {
            // Counted from now, not from the tick that was due: one due at 0 ms and handled at 400
            // ms is followed by one at 650 ms, with no burst to catch up.
            next_tick = base::now() + tick_period;
            if (!check_health()) {
                co_return lost();
            }
        } else if (check) {
            check_connection();
        } else if (heard) {
            send(herald_.release(base::now()));
        } else if (player_event) {
            // The channel stays open: our caller holds the player.
            on_player_event(**player_event);
        } else if (*command && (*command)->kind != EngineCommand::Shutdown) {
            on_command(**command);
        } else {
            // Also reached when the command channel yields nothing more. No disconnect event is
            // sent on this way out.
            logger.info("shutting down the session");
            co_return RunOutcome{RunOutcome::Stopped};
        }
    }
}

RunOutcome LiveSession::lost() {
    links_.events.send(Event::of("spotify.disconnected"));
    if (held_ == Held::Nothing) {
        return {RunOutcome::Lost};
    }
    return {RunOutcome::Lost, HeldPlayback{held_ == Held::Playing, player_->place()}};
}

// False gives the session up. A lapse alone does not: the session stays while the dealer may still
// come back, and only a loss or an invalid session ends it.
bool LiveSession::check_health() {
    if (session_.is_invalid()) {
        logger.warn("spotify session is invalid; treating it as lost");
        return false;
    }
    switch (registration_.observe(session_.dealer().is_connected(), base::now())) {
    case Registration::Change::None: break;
    case Registration::Change::Listed:
        logger.info("listed in Spotify as '{}'", options_.device_name);
        links_.events.send(Event::registered(active_));
        break;
    case Registration::Change::Lapsed:
        logger.warn("the dealer has been down for {}; '{}' is not in Spotify's list until it is back",
                    format_duration(Registration::lapses_after), options_.device_name);
        links_.events.send(Event::of("spotify.unregistered"));
        break;
    case Registration::Change::Lost:
        logger.warn("the dealer has been down for {}; rebuilding the session",
                    format_duration(Registration::lost_after));
        return false;
    }
    return true;
}

void LiveSession::check_connection() {
    logger.info("connection check requested");
    session_.dealer().probe();
    session_.refresh_transport();
}

void LiveSession::on_player_event(const castora_playback::PlayerEvent& player_event) {
    if (std::holds_alternative<event::Playing>(player_event)) {
        held_ = Held::Playing;
    } else if (std::holds_alternative<event::Paused>(player_event)) {
        held_ = Held::Paused;
    } else if (std::holds_alternative<event::Stopped>(player_event)) {
        held_ = Held::Nothing;
    } else if (std::holds_alternative<event::SessionDisconnected>(player_event)) {
        active_ = false;
        // The playback has gone elsewhere.
        held_ = Held::Nothing;
    } else if (std::holds_alternative<event::SessionConnected>(player_event)) {
        active_ = true;
        // Cleared as it is read, so one request starts playback once and a later connect does not.
        if (std::exchange(transfer_requested_, false)) {
            logger.info("playback transferred here; starting it");
            if (!spirc_.play()) {
                logger.warn("could not start playback after the transfer");
            }
        }
    }
    // Events that yield no envelope go through both as well, since each works from the order of
    // events, such as a cut or the end of a track.
    send(herald_.take(player_event, translator_.translate(player_event), base::now()));
}

void LiveSession::send(std::vector<ipc::Envelope> envelopes) {
    for (auto& envelope : envelopes) {
        if (!links_.events.send(std::move(envelope))) {
            logger.debug("no event consumer; continuing to hold the session");
        }
    }
}

void LiveSession::on_command(EngineCommand command) {
    if (command.kind == EngineCommand::Play && !active_) {
        logger.info("play while inactive; requesting a transfer");
        // Playback starts only when `SessionConnected` comes; a failed request leaves the flag as
        // it was.
        if (spirc_.transfer()) {
            transfer_requested_ = true;
        } else {
            logger.warn("could not request a playback transfer");
        }
    } else if (!apply(command)) {
        logger.warn("command could not be applied to the session");
    }
}

base::Result<> LiveSession::apply(EngineCommand command) {
    switch (command.kind) {
    case EngineCommand::Play: return spirc_.play();
    case EngineCommand::Pause: return spirc_.pause();
    case EngineCommand::Next: return spirc_.next();
    case EngineCommand::Previous: return spirc_.prev();
    case EngineCommand::Seek: return spirc_.set_position_ms(command.position_ms);
    case EngineCommand::Rewind:
        // The player's own place, which is ahead of the one it told by what the output held.
        if (const auto place = player_->place()) {
            // Stops at the start of the track, where the unsigned difference would wrap: from
            // 5000, back by 2000 gives 3000, and by 7000 gives 0.
            return spirc_.rewind(place->position_ms - std::min(place->position_ms, command.position_ms));
        }
        break;
    case EngineCommand::SetShuffle: return spirc_.shuffle(command.enabled);
    case EngineCommand::SetRepeat: return spirc_.repeat(command.enabled);
    case EngineCommand::SignOut: sign_out(); break;
    // A sign-in has no use while a session runs, and `watch` takes the shutdown before it gets
    // here.
    case EngineCommand::SignIn:
    case EngineCommand::Shutdown: break;
    }
    return {};
}

void LiveSession::sign_out() {
    // The loop goes on; the flag makes `watch` report a stop instead of a loss when the device
    // loop ends.
    signed_out_ = true;
    // A failure is passed over so that the cached credentials are removed either way.
    std::ignore = spirc_.disconnect(/*pause=*/true);
    if (const auto removed = empty_cache(options_.cache_dir)) {
        logger.info("sign-out removed {} cached credential file(s)", *removed);
    }
}

} // namespace corvane::spotify
