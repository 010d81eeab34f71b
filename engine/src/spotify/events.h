#pragma once

#include "castora_playback/player_event.h"
#include "ipc/protocol.h"

namespace corvane::spotify {

/// What the application is told of a player event, if anything. The flags go into "player.track_changed".
std::optional<ipc::Envelope> translate_event(const castora_playback::PlayerEvent& player_event, bool continuous,
                                             bool reset_before_decode);

/// Works those flags out from the order of one session's events: a track is continuous when the player ran off the end
/// of the one before with at most one play request and no cut of the output in between. Any other request has reset
/// the output.
class Translator {
public:
    std::optional<ipc::Envelope> translate(const castora_playback::PlayerEvent& player_event);

private:
    bool after_end_of_track_ = false;
    bool new_request_after_end_ = false;
    bool reset_before_decode_ = false;
};

} // namespace corvane::spotify
