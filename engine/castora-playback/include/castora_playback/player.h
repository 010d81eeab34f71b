#pragma once

#include "base/async/channel.h"
#include "castora_playback/audio_backend.h"
#include "castora_playback/mixer.h"
#include "castora_playback/player_event.h"
#include "castora_playback/track_loader.h"

#include <chrono>

namespace castora_playback {

struct PlayerConfig {
    /// How much audio goes to the sink between two `PositionReport`s.
    std::chrono::milliseconds position_update_interval = std::chrono::seconds(1);
    /// How long before the end of a track `PreloadDue` comes.
    std::chrono::milliseconds preload_lead = std::chrono::seconds(30);
    /// How much later than it was handed over an output may begin to sound. `Stopped` waits for that too.
    std::chrono::milliseconds output_latency{750};
};

/// Plays one track at a time into a sink.
///
/// It lives on the runtime's thread. No call waits, and each takes effect at once however long the network or the sink
/// is stuck. A position counts the audio handed to the sink, which may not have been heard yet.
class Player {
public:
    Player(PlayerConfig config, TrackLoader loader, VolumeGetter volume, SinkBuilder build_sink,
           TrackLookAhead look_ahead = {});
    ~Player();

    /// A new subscriber, which gets every event from now on.
    base::Receiver<PlayerEvent> get_player_event_channel();

    /// Replaces the current track. The events are `RequestIdAssigned`, perhaps `Loading`, and then either `TrackLoaded`
    /// with `Playing` or `Paused`, or `Unavailable`.
    PlayRequestId load(castora_core::SpotifyUri track, bool start_playing, std::uint32_t position_ms);
    /// Gets a track ready, so that a `load` of it from its start follows without a gap. A failure shows only then.
    void preload(castora_core::SpotifyUri track);
    /// Names the track that is likely to be preloaded next, long before it is due, so that the loader can look up what
    /// does not depend on where it will start.
    void expect(castora_core::SpotifyUri track);

    /// While a track loads, these three change how it will start. A pause also silences the end of the last one.
    void play();
    void pause();
    void seek(std::uint32_t position_ms);
    /// Unloads the track. After `EndOfTrack` or `Unavailable`, `Stopped` comes once the output has had time to play
    /// what it holds.
    void stop();

    /// Ahead of a `load` or a `seek`: silences the current track, then calls `discard`, which makes the output throw
    /// away what it holds, and sends `Cut`. At most the one packet that was on its way into the sink comes after that.
    void cut(const std::function<void()>& discard);

    /// The track that is loaded, and how much of it has been handed to the sink.
    std::optional<TrackPlace> place() const;

    /// Sends an event of the session to the subscribers, in order with the player's own.
    void emit(const PlayerEvent& event);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace castora_playback
