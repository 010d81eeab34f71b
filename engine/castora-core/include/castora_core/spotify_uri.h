#pragma once

#include "castora_core/spotify_id.h"

#include <optional>
#include <variant>

namespace castora_protocol::metadata {
class Album;
class Artist;
class ArtistWithRole;
class Episode;
class Track;
} // namespace castora_protocol::metadata

namespace castora_core {

/// A parsed "spotify:" URI.
class SpotifyUri {
public:
    enum class Kind { Album, Artist, Episode, Playlist, Show, Track, Local, Unknown };

    /// Anything that has an id. Only a playlist can have a user.
    struct Item {
        Kind kind;
        SpotifyId id;
        std::optional<std::string> user;
        bool operator==(const Item&) const = default;
    };
    struct Local {
        std::string artist;
        std::string album_title;
        std::string track_title;
        std::uint64_t duration_seconds;
        bool operator==(const Local&) const = default;
    };
    struct Unknown {
        std::string kind;
        std::string id;
        bool operator==(const Unknown&) const = default;
    };
    using Value = std::variant<Item, Local, Unknown>;

    explicit SpotifyUri(Value value) : value_(std::move(value)) {}
    SpotifyUri(Kind kind, SpotifyId id) : value_(Item{kind, id, std::nullopt}) {}

    static Result<SpotifyUri> from_uri(std::string_view text);

    static Result<SpotifyUri> try_from(const castora_protocol::metadata::Album& album);
    static Result<SpotifyUri> try_from(const castora_protocol::metadata::Artist& artist);
    static Result<SpotifyUri> try_from(const castora_protocol::metadata::ArtistWithRole& artist);
    static Result<SpotifyUri> try_from(const castora_protocol::metadata::Episode& episode);
    static Result<SpotifyUri> try_from(const castora_protocol::metadata::Track& track);

    Kind kind() const;
    const Value& value() const { return value_; }
    /// Fails for local and unknown items.
    Result<SpotifyId> id() const;

    /// The text after the kind.
    std::string to_id() const;
    /// An unknown item is written as "spotify:unknown:", whatever kind it was read with.
    std::string to_uri() const;
    std::string to_string() const { return to_uri(); }

    bool operator==(const SpotifyUri&) const = default;

private:
    Value value_;
};

} // namespace castora_core

template <>
struct std::hash<castora_core::SpotifyUri> {
    std::size_t operator()(const castora_core::SpotifyUri& uri) const { return std::hash<std::string>()(uri.to_uri()); }
};
