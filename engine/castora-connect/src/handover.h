#pragma once

#include "base/result.h"
#include "castora_protocol/transfer_state.pb.h"
#include "playhead.h"
#include "published_state.h"
#include "track_list.h"

namespace castora_connect {

/// The playback of another device, ready to go on here.
struct Handover {
    Source source;
    /// Has a current track, the queue and the options.
    TrackList tracks;
    /// The context came without its tracks.
    bool needs_context = false;
    std::uint32_t position_ms = 0;
    bool paused = false;

    /// Fails when the state names nothing that can be played. `spare_seed` shuffles a context that brings no seed.
    static base::Result<Handover> from(const castora_protocol::transfer_state::TransferState& state, Timestamp now,
                                       std::uint64_t spare_seed);
};

} // namespace castora_connect
