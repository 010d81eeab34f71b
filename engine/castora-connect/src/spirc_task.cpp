/*
 * Joins the parts of the device and runs the loop that drives them. The loop waits for player
 * events, local commands and remote requests together and handles one at a time. subscribe() must
 * succeed before run(), because the loop reads the request channel that it opens. When the loop
 * ends or the dealer cannot start, run() stops the parts, takes leave of the service and closes
 * the dealer.
 */
#include "spirc_task.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_connect/spirc.h"

namespace castora_connect {
namespace {

using enum SpircCommand::Kind;

constexpr base::Logger logger{"castora_connect::spirc"};

std::string_view name_of(SpircCommand::Kind kind) {
    switch (kind) {
    case Play: return "Play";
    case Pause: return "Pause";
    case Next: return "Next";
    case Prev: return "Prev";
    case SetPosition: return "SetPosition";
    case Rewind: return "Rewind";
    case Shuffle: return "Shuffle";
    case Repeat: return "Repeat";
    case Disconnect: return "Disconnect";
    case Transfer: return "Transfer";
    case Shutdown: return "Shutdown";
    }
    // The switch has no default, so a new kind needs its own case; reaching this line is undefined
    // behaviour.
    std::unreachable();
}

} // namespace

// The callbacks hold `this`, so the object must not move once built. The publisher's callback uses
// device_, which itself needs the publisher, so it must not be called before construction is
// complete.
SpircTask::SpircTask(const ConnectConfig& config, const castora_core::Session& session,
                     std::shared_ptr<castora_playback::Player> player, std::function<void()> discontinuity,
                     base::Receiver<SpircCommand> commands)
    : session_(session),
      player_(std::move(player)),
      events_(player_->get_player_event_channel()),
      commands_(std::move(commands)),
      publisher_(session, [this](const auto& cluster) { device_.on_cluster(cluster); }),
      device_(config, session, *player_, std::move(discontinuity), publisher_),
      remote_(session, device_),
      pushes_(session, device_, *player_) {
    // A play whose context arrives after playback has moved elsewhere would take it back.
    device_.on_step_down([this] { remote_.abandon(); });
}

base::Result<> SpircTask::subscribe() {
    TRY(pushes_.subscribe());
    requests_ = TRY(session_.dealer().handle_for("hm://connect-state/v1/player/command"));
    return {};
}

base::Task<> SpircTask::run() {
    // The first to finish ends both. start_dealer() finishes only on failure, serve() on a
    // shutdown or a closed channel.
    co_await base::first_of(start_dealer(), serve());

    // The sources of new work are stopped first, so that no push, lookup or transfer can revive
    // playback during the farewell. The dealer is closed last.
    pushes_.unsubscribe();
    remote_.abandon();
    transferring_ = {};
    requests_.reset();
    // The limit keeps a service that does not respond from holding up the shutdown.
    if (!co_await base::timeout(Spirc::farewell_limit, say_farewell())) {
        logger.warn("could not tell the service within {} that the device is gone",
                    base::format_duration(Spirc::farewell_limit));
    }
    co_await session_.dealer().close();
}

base::Task<> SpircTask::start_dealer() {
    if (const auto started = co_await session_.dealer().start(); !started) {
        logger.error("starting the dealer failed: {}", started.error());
        co_return;
    }
    // Returning after a successful start would end first_of() in run(), and the loop with it.
    co_await base::forever();
}

base::Task<> SpircTask::serve() {
    while (true) {
        // The player's events come first: a command must act on what the player has already done.
        auto [event, command, request] = co_await base::first_of(events_.recv(), commands_.recv(), requests_->recv());
        // The outer value tells which source was ready, the inner one whether it delivered
        // anything. A closed channel delivers nothing and falls through to the return, as does
        // Shutdown.
        if (event && *event) {
            if (Playback* playback = device_.playback()) {
                playback->on_player_event(**event);
            }
        } else if (command && *command && (*command)->kind != Shutdown) {
            handle(std::move(**command));
        } else if (request && *request) {
            remote_.handle(std::move(**request));
        } else {
            co_return;
        }
    }
}

void SpircTask::handle(SpircCommand command) {
    Playback* playback = device_.playback();
    if (!playback) {
        if (command.kind == Transfer) {
            // The place is stored before the request goes out, so it is there when the resulting
            // transfer command arrives.
            remote_.resume_at(std::move(command.resume_at));
            transferring_ = base::spawn(request_transfer(std::move(command.transfer)));
        } else {
            logger.warn("SpircCommand::{} will be ignored while Not Active", name_of(command.kind));
        }
        return;
    }
    switch (command.kind) {
    case Play: return playback->play();
    case Pause: return playback->pause();
    case Next: return playback->next();
    case Prev: return playback->previous();
    case SetPosition: return playback->seek(command.position_ms);
    case Rewind: return playback->rewind(command.position_ms);
    case Shuffle: return playback->set_options({.shuffle = command.flag});
    case Repeat: return playback->set_options({.repeat_context = command.flag});
    // A pending "play" is dropped first, or it would make the device active again after the
    // disconnect.
    case Disconnect: remote_.abandon(); return device_.disconnect(command.flag);
    // An active device has nothing to fetch, and serve() has already held back Shutdown.
    case Transfer:
    case Shutdown: return;
    }
}

// Waits for the announcement first, since the request refers to this device by its id.
base::Task<> SpircTask::request_transfer(std::optional<castora_core::TransferRequest> request) {
    co_await publisher_.announced();
    const std::string id = session_.device_id();
    if (const auto answer = co_await session_.spclient().transfer(id, id, request); !answer) {
        logger.error("requesting a transfer failed: {}", answer.error());
    }
}

base::Task<> SpircTask::say_farewell() {
    // Playback is paused and given up before the device is withdrawn.
    device_.disconnect(true);
    co_await publisher_.withdraw();
}

} // namespace castora_connect
