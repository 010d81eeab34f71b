#pragma once

#include "audio/router.h"
#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "ipc/command.h"
#include "serve/outcome.h"
#include "spotify/engine_command.h"

namespace corvane::airplay {
class AirPlaySession;
class PairingStore;
} // namespace corvane::airplay

namespace corvane {

/// Chooses between local output and AirPlay, and keeps an AirPlay session in step with the player.
/// One operation at a time; whatever waits for a receiver does so off the runtime's thread.
class OutputControl {
public:
    OutputControl(std::string device_name, std::shared_ptr<audio::OutputRouter> router,
                  std::shared_ptr<airplay::PairingStore> pairings, base::Sender<spotify::EngineCommand> playback);

    base::Task<Outcome> select(ipc::Command::SelectOutput command);
    Outcome release();
    base::Task<Outcome> set_volume(float level);

    /// Sees each event before the application does.
    void inspect(const ipc::Envelope& event);

    /// Waits for a level, in dB, that a receiver reports. Levels that come faster than a hand turns a dial are
    /// passed on as the latest of them, once the last one passed on is a moment old.
    base::Task<float> receiver_report();
    /// The event for a reported level that is the listener's doing and not an echo of ours.
    std::optional<ipc::Envelope> follow_receiver(float decibels);

    /// Waits until `check_stream` is due, which is never without a session.
    base::Task<> tick() const;
    /// The event for a stream that has ended by itself, or for a receiver that it plays on without.
    base::Task<std::optional<ipc::Envelope>> check_stream();
    bool stream_has_ended() const;
    /// Closes the session whose stream has ended, and returns the event that says so.
    base::Task<ipc::Envelope> give_up_stream();

private:
    base::Task<Outcome> connect(ipc::OutputSelection::AirPlay receiver, bool hold);
    base::Task<> leave_airplay();
    base::Task<> close_session();
    void rewind(base::Duration held);

    const std::string device_name_;
    const std::shared_ptr<audio::OutputRouter> router_;
    const std::shared_ptr<airplay::PairingStore> pairings_;
    const base::Sender<spotify::EngineCommand> playback_;
    base::Channel<float> reports_ = base::make_channel<float>();
    /// Taken from the channel and not passed on yet.
    std::optional<float> latest_report_;
    base::Instant last_report_;

    std::shared_ptr<airplay::AirPlaySession> session_;
    base::Instant next_tick_;
    /// The receivers left out of the session that the application has been told of.
    std::vector<std::string> told_left_out_;
    float own_level_ = 0;
    /// The application has set a level since it chose the output.
    bool own_level_set_ = false;
    std::optional<std::uint32_t> paused_at_;
    std::uint32_t unplayable_ = 0;
};

} // namespace corvane
