#pragma once

#include "castora_core/spotify_uri.h"
#include "castora_protocol/context.pb.h"
#include "castora_protocol/packages.h"
#include "castora_protocol/player.pb.h"

#include <optional>
#include <vector>

namespace castora_connect {

using Context = castora_protocol::context::Context;
using Track = castora_protocol::player::ProvidedTrack;

namespace provider {
inline constexpr auto context = "context";
inline constexpr auto queue = "queue";
inline constexpr auto autoplay = "autoplay";
} // namespace provider

/// The metadata entry that is "true" on a queued track.
inline constexpr auto queued_key = "is_queued";

/// Whether it is a Spotify track or episode, rather than a local file, a delimiter or nonsense.
bool is_playable(const Track& track);
/// Its URI, when it is playable: all that the player can look up.
std::optional<castora_core::SpotifyUri> playable_uri(const Track& track);
bool is_queued(const Track& track);

/// A track named by its raw id alone gets its URI.
Track track_from(const castora_protocol::context::ContextTrack& source);

/// The tracks of all pages, each with a uid of its own. A page that holds only a URL adds none.
std::vector<Track> tracks_of(const Context& context);
bool has_tracks(const Context& context);

} // namespace castora_connect
