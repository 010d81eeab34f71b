#pragma once

#include "castora_core/dealer/responder.h"
#include "castora_playback/player_event.h"
#include "device.h"

namespace castora_connect {

/// Carries out the player commands of Spotify clients, and answers each.
class RemoteControl {
public:
    RemoteControl(castora_core::Session session, Device& device);

    void handle(castora_core::dealer::PendingRequest pending);
    /// Gives up a "play" whose context is still being looked up. It is answered with failure.
    void abandon() { starting_ = {}; }
    /// For the next transfer: if it names that track, the track starts there.
    void resume_at(std::optional<castora_playback::TrackPlace> place) { resume_at_ = std::move(place); }

private:
    base::Result<> carry_out(const castora_core::dealer::Command& command);
    base::Result<> transfer(const castora_core::dealer::TransferCommand& command);
    base::Result<> play(const castora_core::dealer::PlayCommand& command, const Context& context);
    base::Task<> look_up_and_play(castora_core::dealer::PendingRequest pending);

    castora_core::Session session_;
    Device& device_;
    /// How the latest "play" is to start. A pause that overtakes its lookup changes this.
    bool start_paused_ = false;
    std::optional<castora_playback::TrackPlace> resume_at_;
    base::TaskHandle<> starting_;
};

} // namespace castora_connect
