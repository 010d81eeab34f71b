#include "castora_core/spotify_uri.h"

#include "base/overloaded.h"
#include "base/text.h"
#include "castora_protocol/metadata.pb.h"

namespace castora_core {
namespace {

namespace metadata = castora_protocol::metadata;
using Kind = SpotifyUri::Kind;

constexpr std::array<std::string_view, 8> kind_names{"album", "artist", "episode", "playlist",
                                                     "show",  "track",  "local",   "unknown"};

Kind kind_named(std::string_view name) {
    const auto* found = std::ranges::find(kind_names, name);
    return found == kind_names.end() ? Kind::Unknown : static_cast<Kind>(found - kind_names.begin());
}

auto invalid_format() {
    return fail(Error::invalid_argument("not a valid Spotify URI"));
}

Result<SpotifyUri> parse_local(std::span<const std::string_view> fields) {
    const auto duration = fields.size() < 4 ? std::nullopt : base::parse_integer<std::uint64_t>(fields[3]);
    if (!duration) {
        return invalid_format();
    }
    return SpotifyUri(
        SpotifyUri::Local{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), *duration});
}

Result<SpotifyUri> from_gid(Kind kind, std::string_view gid) {
    return SpotifyUri(kind, TRY(SpotifyId::from_raw(base::as_bytes(gid))));
}

} // namespace

Result<SpotifyUri> SpotifyUri::from_uri(std::string_view text) {
    const auto pieces = base::split(text, ':');
    if (pieces.front() != "spotify") {
        return fail(Error::invalid_argument("URI does not belong to Spotify"));
    }
    auto rest = std::span(pieces).subspan(1);
    std::optional<std::string> user;
    if (rest.size() >= 2 && rest[0] == "user") {
        user = rest[1];
        rest = rest.subspan(2);
    }
    if (rest.size() < 2) {
        return invalid_format();
    }
    switch (const Kind kind = kind_named(rest[0])) {
    case Kind::Local: return parse_local(rest.subspan(1));
    case Kind::Unknown: return SpotifyUri(Unknown{std::string(rest[0]), std::string(rest[1])});
    default:
        const auto id = TRY(SpotifyId::from_base62(rest[1]));
        return SpotifyUri(Item{kind, id, kind == Kind::Playlist ? std::move(user) : std::nullopt});
    }
}

Result<SpotifyUri> SpotifyUri::try_from(const metadata::Album& album) {
    return from_gid(Kind::Album, album.gid());
}

Result<SpotifyUri> SpotifyUri::try_from(const metadata::Artist& artist) {
    return from_gid(Kind::Artist, artist.gid());
}

Result<SpotifyUri> SpotifyUri::try_from(const metadata::ArtistWithRole& artist) {
    return from_gid(Kind::Artist, artist.artist_gid());
}

Result<SpotifyUri> SpotifyUri::try_from(const metadata::Episode& episode) {
    return from_gid(Kind::Episode, episode.gid());
}

Result<SpotifyUri> SpotifyUri::try_from(const metadata::Track& track) {
    return from_gid(Kind::Track, track.gid());
}

Kind SpotifyUri::kind() const {
    return std::visit(base::Overloaded{[](const Item& item) { return item.kind; },
                                       [](const Local&) { return Kind::Local; },
                                       [](const Unknown&) { return Kind::Unknown; }},
                      value_);
}

Result<SpotifyId> SpotifyUri::id() const {
    if (const auto* item = std::get_if<Item>(&value_)) {
        return item->id;
    }
    return fail(Error::invalid_argument("not a valid Spotify ID"));
}

std::string SpotifyUri::to_id() const {
    return std::visit(base::Overloaded{[](const Item& item) { return item.id.to_base62(); },
                                       [](const Local& local) {
                                           return fmt::format("{}:{}:{}:{}", local.artist, local.album_title,
                                                              local.track_title, local.duration_seconds);
                                       },
                                       [](const Unknown& unknown) { return unknown.id; }},
                      value_);
}

std::string SpotifyUri::to_uri() const {
    const auto* item = std::get_if<Item>(&value_);
    const auto owner = item && item->user ? fmt::format("user:{}:", *item->user) : "";
    return fmt::format("spotify:{}{}:{}", owner, kind_names[std::to_underlying(kind())], to_id());
}

} // namespace castora_core
