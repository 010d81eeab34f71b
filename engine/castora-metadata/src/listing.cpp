#include "listing.h"

#include "castora_protocol/codec.h"
#include "castora_protocol/metadata.pb.h"

namespace castora_metadata {
namespace {

namespace message = castora_protocol::metadata;
using base::Error;
using castora_core::FileId;
using castora_core::SpotifyUri;
template <class T>
using List = google::protobuf::RepeatedPtrField<T>;

/// Nearest to 160 kbit/s first.
constexpr std::array<std::pair<int, Encoding>, 8> preferred_formats{{
    {message::AudioFile::OGG_VORBIS_160, Encoding::OggVorbis},
    {message::AudioFile::MP3_160, Encoding::Mp3},
    {message::AudioFile::OGG_VORBIS_96, Encoding::OggVorbis},
    {message::AudioFile::MP3_96, Encoding::Mp3},
    {message::AudioFile::MP3_256, Encoding::Mp3},
    {message::AudioFile::OGG_VORBIS_320, Encoding::OggVorbis},
    {message::AudioFile::MP3_320, Encoding::Mp3},
    {message::AudioFile::FLAC_FLAC, Encoding::Flac},
}};

/// The list is two-letter codes with nothing between them.
bool lists_country(std::string_view codes, std::string_view country) {
    for (std::size_t at = 0; at < codes.size(); at += 2) {
        if (codes.substr(at, 2) == country) {
            return true;
        }
    }
    return false;
}

bool bars(const message::Restriction& restriction, const Account& account) {
    if (account.country.empty() ||
        std::ranges::find(restriction.catalogue_str(), account.catalogue) == restriction.catalogue_str().end()) {
        return false;
    }
    return restriction.has_countries_allowed() ? !lists_country(restriction.countries_allowed(), account.country)
                                               : lists_country(restriction.countries_forbidden(), account.country);
}

template <class Message>
base::Result<AudioFile> choose_file(const Message& item, const SpotifyUri& uri, const List<message::AudioFile>& files,
                                    const Account& account) {
    if (item.explicit_() && account.filter_explicit) {
        return base::fail(Error::permission_denied("the account filters explicit content"));
    }
    if (std::ranges::any_of(item.restriction(), [&](const auto& restriction) { return bars(restriction, account); })) {
        return base::fail(Error::permission_denied("not available in this country"));
    }
    for (const auto& [format, encoding] : preferred_formats) {
        for (const message::AudioFile& file : files) {
            if (file.has_format() && file.format() == format && file.has_file_id()) {
                return AudioFile{TRY(uri.id()), FileId::from_message(file), encoding};
            }
        }
    }
    return base::fail(Error::not_found("no file in a supported format"));
}

std::vector<CoverImage> covers_of(const List<message::Image>& images, const Account& account) {
    constexpr std::string_view placeholder = "{file_id}";
    std::vector<CoverImage> covers;
    for (const message::Image& image : images) {
        if (!image.has_file_id()) {
            continue;
        }
        std::string url = account.image_url;
        if (const std::size_t at = url.find(placeholder); at != std::string::npos) {
            url.replace(at, placeholder.size(), FileId::from_message(image).to_base16());
        }
        covers.push_back({std::move(url), image.width(), image.height()});
    }
    return covers;
}

std::vector<std::string> artists_of(const message::Track& track) {
    std::vector<std::string> names;
    std::ranges::transform(track.artist_with_role(), std::back_inserter(names), &message::ArtistWithRole::artist_name);
    if (names.empty()) {
        std::ranges::transform(track.artist(), std::back_inserter(names), &message::Artist::name);
    }
    return names;
}

std::uint32_t duration_of(const auto& item) {
    return std::max(item.duration(), 0);
}

} // namespace

base::Result<Listing> Listing::of_track(base::ByteView encoded, const Account& account) {
    const auto track = TRY(castora_protocol::parse_from_bytes<message::Track>(encoded));
    const auto uri = TRY(SpotifyUri::try_from(track));
    const message::Album& album = track.album();
    Listing listing{
        .item = {.track_id = uri,
                 .name = track.name(),
                 .duration_ms = duration_of(track),
                 .covers = covers_of(album.has_cover_group() ? album.cover_group().image() : album.cover(), account),
                 .unique_fields = TrackFields{artists_of(track), album.name()}},
        .file = choose_file(track, uri, track.file(), account)};
    for (const message::Track& alternative : track.alternative()) {
        if (auto other = SpotifyUri::try_from(alternative)) {
            listing.alternatives.push_back(std::move(*other));
        }
    }
    return listing;
}

base::Result<Listing> Listing::of_episode(base::ByteView encoded, const Account& account) {
    const auto episode = TRY(castora_protocol::parse_from_bytes<message::Episode>(encoded));
    const auto uri = TRY(SpotifyUri::try_from(episode));
    return Listing{.item = {.track_id = uri,
                            .name = episode.name(),
                            .duration_ms = duration_of(episode),
                            .covers = covers_of(episode.cover_image().image(), account),
                            .unique_fields = EpisodeFields{episode.show().name()}},
                   .file = choose_file(episode, uri, episode.audio(), account)};
}

} // namespace castora_metadata
