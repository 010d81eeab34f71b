#pragma once

#include "castora_connect/state.h"
#include "castora_protocol/connect.pb.h"
#include "playhead.h"
#include "track_list.h"

namespace castora_connect {

/// The entry of a context's metadata through which a shuffled order survives a transfer.
inline constexpr auto shuffle_seed_key = "shuffle_seed";

/// What is being played from, and where it was started: all that is published of a context besides its tracks.
struct Source {
    std::string uri;
    std::string url;
    google::protobuf::Map<std::string, std::string> metadata;
    castora_protocol::player::Restrictions restrictions;
    castora_protocol::player::PlayOrigin origin;
    castora_protocol::player::Suppressions suppressions;

    /// Takes in what the context says of itself. The first URI stays, for that is the one clients know.
    void describe(const Context& context);
};

castora_protocol::connect::DeviceInfo device_info(const ConnectConfig& config, const std::string& device_id,
                                                  const std::string& client_id);

/// Replaces what the state lists as following its track.
void set_next_tracks(castora_protocol::player::PlayerState& state, std::vector<Track> next);

castora_protocol::player::PlayerState player_state(const Source& source, const TrackList& tracks,
                                                   const Playhead& playhead);

} // namespace castora_connect
