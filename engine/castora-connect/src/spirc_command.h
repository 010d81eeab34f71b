#pragma once

#include "castora_core/spclient.h"
#include "castora_playback/player_event.h"

#include <cstdint>
#include <optional>

namespace castora_connect {

/// What a `Spirc` asks of the device's loop.
struct SpircCommand {
    enum class Kind { Play, Pause, Next, Prev, SetPosition, Rewind, Shuffle, Repeat, Disconnect, Transfer, Shutdown };

    Kind kind;
    /// For Shuffle and Repeat the setting; for Disconnect whether to pause.
    bool flag = false;
    std::uint32_t position_ms = 0;
    std::optional<castora_core::TransferRequest> transfer;
    std::optional<castora_playback::TrackPlace> resume_at;
};

} // namespace castora_connect
