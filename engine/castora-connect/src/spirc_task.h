#pragma once

#include "device.h"
#include "pushes.h"
#include "remote_control.h"
#include "spirc_command.h"

namespace castora_connect {

/// The device's loop. It never waits for the network, so that a command takes effect however long that stalls.
class SpircTask {
public:
    SpircTask(const ConnectConfig& config, const castora_core::Session& session,
              std::shared_ptr<castora_playback::Player> player, std::function<void()> discontinuity,
              base::Receiver<SpircCommand> commands);

    /// Registers with the dealer. Must have succeeded before `run`.
    base::Result<> subscribe();
    base::Task<> run();

private:
    /// Returns only if the dealer does not start.
    base::Task<> start_dealer();
    base::Task<> serve();
    void handle(SpircCommand command);
    base::Task<> request_transfer(std::optional<castora_core::TransferRequest> request);
    base::Task<> say_farewell();

    castora_core::Session session_;
    std::shared_ptr<castora_playback::Player> player_;
    base::Receiver<castora_playback::PlayerEvent> events_;
    base::Receiver<SpircCommand> commands_;
    std::optional<base::Receiver<castora_core::dealer::PendingRequest>> requests_;

    StatePublisher publisher_;
    Device device_;
    RemoteControl remote_;
    Pushes pushes_;
    base::TaskHandle<> transferring_;
};

} // namespace castora_connect
