/*
 * Starts a device and provides the handle that steers it. Start-up obtains the tokens, connects
 * the session and subscribes to the dealer, and a failure at any step is returned in place of the
 * handle. On success the caller receives the handle together with the device's loop as a task. The
 * handle's methods only put a command into the channel that the loop reads, so their success means
 * that it was queued, not that it was carried out.
 */
#include "castora_connect/spirc.h"

#include "castora_core/login5.h"
#include "castora_playback/mixer.h"
#include "spirc_task.h"

namespace castora_connect {
namespace {

using enum SpircCommand::Kind;

// The coroutine's frame owns the SpircTask, which must live as long as its loop. The task from
// SpircTask::run() alone would not keep the object alive.
base::Task<> run(std::unique_ptr<SpircTask> task) {
    co_await task->run();
}

} // namespace

base::Task<base::Result<Spirc::Started>> Spirc::new_with_audio_discontinuity(
    ConnectConfig config, castora_core::Session session, castora_core::Credentials credentials,
    std::shared_ptr<castora_playback::Player> player, std::shared_ptr<castora_playback::Mixer> mixer,
    std::function<void()> discontinuity) {
    CO_TRY(co_await session.spclient().client_token());
    CO_TRY(co_await session.connect(std::move(credentials), true));
    CO_TRY(co_await session.login5().auth_token());

    // The application applies the volume, at the output.
    mixer->set_volume(castora_playback::Mixer::full_volume);

    auto commands = base::make_channel<SpircCommand>();
    auto task = std::make_unique<SpircTask>(config, session, std::move(player), std::move(discontinuity),
                                            std::move(commands.receiver));
    // Subscribing comes before the loop, which starts the dealer, so the listeners are in place
    // when the first messages arrive.
    CO_TRY(task->subscribe());
    co_return Started{Spirc(std::move(commands.sender)), run(std::move(task))};
}

base::Result<> Spirc::play() const {
    return send({.kind = Play});
}

base::Result<> Spirc::pause() const {
    return send({.kind = Pause});
}

base::Result<> Spirc::next() const {
    return send({.kind = Next});
}

base::Result<> Spirc::prev() const {
    return send({.kind = Prev});
}

base::Result<> Spirc::set_position_ms(std::uint32_t position_ms) const {
    return send({.kind = SetPosition, .position_ms = position_ms});
}

base::Result<> Spirc::rewind(std::uint32_t position_ms) const {
    return send({.kind = Rewind, .position_ms = position_ms});
}

base::Result<> Spirc::shuffle(bool on) const {
    return send({.kind = Shuffle, .flag = on});
}

// Applies to repeating the context; repeating a single track is left as it is.
base::Result<> Spirc::repeat(bool on) const {
    return send({.kind = Repeat, .flag = on});
}

base::Result<> Spirc::disconnect(bool pause) const {
    return send({.kind = Disconnect, .flag = pause});
}

base::Result<> Spirc::transfer(std::optional<castora_core::TransferRequest> request,
                               std::optional<castora_playback::TrackPlace> resume_at) const {
    return send({.kind = Transfer, .transfer = std::move(request), .resume_at = std::move(resume_at)});
}

base::Result<> Spirc::shutdown() const {
    return send({.kind = Shutdown});
}

// Fails once the loop's end of the channel is gone. A command that the loop ignores because the
// device is not active still counts as sent.
base::Result<> Spirc::send(SpircCommand command) const {
    if (!commands_.send(std::move(command))) {
        return base::fail(base::Error::internal("channel closed"));
    }
    return {};
}

} // namespace castora_connect
