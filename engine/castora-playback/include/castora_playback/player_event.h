#pragma once

#include "castora_core/spotify_uri.h"
#include "castora_metadata/audio_item.h"

#include <chrono>
#include <variant>

namespace castora_playback {

/// Names one `Player::load`, so that events of an earlier one can be told from the current one's.
using PlayRequestId = std::uint64_t;

/// How far the audio of a track has got.
struct TrackPlace {
    castora_core::SpotifyUri track;
    std::uint32_t position_ms = 0;
};

namespace event {

/// The first event of every load.
struct RequestIdAssigned {
    PlayRequestId play_request_id = 0;
};
struct Stopped {
    PlayRequestId play_request_id = 0;
};
/// The track was not preloaded and has to be fetched.
struct Loading {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
struct Preloading {
    castora_core::SpotifyUri track_id;
};
struct Playing {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
struct Paused {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
/// The track is near its end: time to `preload` the next. Once for each load.
struct PreloadDue {
    PlayRequestId play_request_id = 0;
};
/// The last sample has gone to the sink. The player waits for a `load` or a `stop`.
struct EndOfTrack {
    PlayRequestId play_request_id = 0;
    /// How long the output may take to play what it still holds of the track: the next track sounds after that.
    std::chrono::milliseconds unheard{};
};
/// The track could not be loaded, or broke off. The player waits for a `load` or a `stop`.
struct Unavailable {
    PlayRequestId play_request_id = 0;
};
/// What the output held has been thrown away, ahead of a `load` or a `seek`: nothing of what went to it before is
/// still to be heard.
struct Cut {};
struct VolumeChanged {
    std::uint16_t volume = 0;
};
/// Playback was held up, so a position extrapolated from earlier events is wrong.
struct PositionDrifted {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
struct PositionReport {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
struct Seeked {
    PlayRequestId play_request_id = 0;
    std::uint32_t position_ms = 0;
};
/// Followed at once by `Playing` or `Paused`.
struct TrackLoaded {
    PlayRequestId play_request_id = 0;
    castora_metadata::AudioItem audio_item;
};
struct SessionConnected {};
struct SessionDisconnected {};
struct SessionClientChanged {};
struct ShuffleChanged {
    bool shuffle = false;
};
struct RepeatChanged {
    bool context = false;
    bool track = false;
};
struct AutoPlayChanged {
    bool auto_play = false;
};
struct FilterExplicitContentChanged {
    bool filter = false;
};

} // namespace event

using PlayerEvent = std::variant<event::RequestIdAssigned, event::Stopped, event::Loading, event::Preloading,
                                 event::Playing, event::Paused, event::PreloadDue, event::EndOfTrack,
                                 event::Unavailable, event::Cut, event::VolumeChanged, event::PositionDrifted,
                                 event::PositionReport, event::Seeked, event::TrackLoaded, event::SessionConnected,
                                 event::SessionDisconnected, event::SessionClientChanged, event::ShuffleChanged,
                                 event::RepeatChanged, event::AutoPlayChanged, event::FilterExplicitContentChanged>;

} // namespace castora_playback
