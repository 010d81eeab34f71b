#pragma once

#include "base/async/channel.h"
#include "base/result.h"
#include "castora_connect/state.h"
#include "castora_core/authentication.h"
#include "castora_core/session.h"
#include "castora_core/spclient.h"
#include "castora_playback/player_event.h"

#include <functional>
#include <memory>
#include <optional>

namespace castora_playback {
class Mixer;
class Player;
} // namespace castora_playback

namespace castora_connect {

struct SpircCommand;

/// The handle of a Connect device. Each operation queues a command for the device's loop and returns at once; it
/// fails, with the kind Internal, only when the loop has ended. While the device is not the active one, all but
/// `transfer` and `shutdown` are ignored.
class Spirc {
public:
    struct Started;

    /// Signs the session in and subscribes to the dealer. It has no time limit of its own.
    ///
    /// `discontinuity` may be empty. It is called before each seek and each load of a track, once the old audio has
    /// stopped, except when the track follows on the end or the failure of the last.
    static base::Task<base::Result<Started>>
    new_with_audio_discontinuity(ConnectConfig config, castora_core::Session session,
                                 castora_core::Credentials credentials,
                                 std::shared_ptr<castora_playback::Player> player,
                                 std::shared_ptr<castora_playback::Mixer> mixer, std::function<void()> discontinuity);

    base::Result<> play() const;
    base::Result<> pause() const;
    base::Result<> next() const;
    /// Restarts the current track once that is under way.
    base::Result<> prev() const;
    base::Result<> set_position_ms(std::uint32_t position_ms) const;
    /// After the output has thrown away what it held while paused: `position_ms` is the player's own place less that.
    /// While the end of the track before is still to be heard, that track is taken up where it fell silent.
    base::Result<> rewind(std::uint32_t position_ms) const;
    base::Result<> shuffle(bool on) const;
    /// Repeat of the context.
    base::Result<> repeat(bool on) const;

    /// Stops being the active device, but stays listed.
    base::Result<> disconnect(bool pause) const;
    /// Asks the service, as soon as it lists the device, to move playback here. Playback that comes back with the
    /// track of `resume_at` goes on from there, rather than from where the service reckons it has got to.
    base::Result<> transfer(std::optional<castora_core::TransferRequest> request = {},
                            std::optional<castora_playback::TrackPlace> resume_at = {}) const;
    /// Pauses, tells the service that the device is inactive and gone, and ends the loop. Telling the service takes
    /// at most `farewell_limit`.
    base::Result<> shutdown() const;

    static constexpr std::chrono::seconds farewell_limit{2};

private:
    explicit Spirc(base::Sender<SpircCommand> commands) : commands_(std::move(commands)) {}
    base::Result<> send(SpircCommand command) const;

    base::Sender<SpircCommand> commands_;
};

struct Spirc::Started {
    Spirc spirc;
    /// The device's loop, for the caller to spawn. It starts the dealer, and ends after `shutdown`, with the last
    /// handle, or when the dealer fails to start or is closed. The player's events carry `SessionConnected` when the
    /// device becomes the active one and `SessionDisconnected` when it stops being that.
    base::Task<> task;
};

} // namespace castora_connect
