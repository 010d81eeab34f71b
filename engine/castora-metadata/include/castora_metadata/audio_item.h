#pragma once

#include "castora_core/spotify_uri.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace castora_metadata {

struct CoverImage {
    std::string url;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const CoverImage&) const = default;
};

struct TrackFields {
    /// In every role.
    std::vector<std::string> artists;
    std::string album;
};

struct EpisodeFields {
    std::string show_name;
};

/// What a listener is told about a track or an episode.
struct AudioItem {
    castora_core::SpotifyUri track_id;
    std::string name;
    /// Zero when it is not known.
    std::uint32_t duration_ms = 0;
    std::vector<CoverImage> covers;
    std::variant<TrackFields, EpisodeFields> unique_fields;
};

} // namespace castora_metadata
