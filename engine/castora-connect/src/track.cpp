#include "track.h"

#include "base/bytes.h"
#include "castora_core/spotify_uri.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace castora_connect {

using castora_core::SpotifyId;
using castora_core::SpotifyUri;

std::optional<SpotifyUri> playable_uri(const Track& track) {
    auto uri = SpotifyUri::from_uri(track.uri());
    if (!uri || (uri->kind() != SpotifyUri::Kind::Track && uri->kind() != SpotifyUri::Kind::Episode)) {
        return std::nullopt;
    }
    return std::move(*uri);
}

bool is_playable(const Track& track) {
    return playable_uri(track).has_value();
}

bool is_queued(const Track& track) {
    const auto mark = track.metadata().find(queued_key);
    return track.provider() == provider::queue || (mark != track.metadata().end() && mark->second == "true");
}

Track track_from(const castora_protocol::context::ContextTrack& source) {
    Track track;
    track.set_uri(source.uri());
    if (source.uri().empty()) {
        if (const auto id = SpotifyId::from_raw(base::as_bytes(source.gid()))) {
            track.set_uri(SpotifyUri(SpotifyUri::Kind::Track, *id).to_uri());
        }
    }
    track.set_uid(source.uid());
    track.set_provider(provider::context);
    if (!source.metadata().empty()) {
        *track.mutable_metadata() = source.metadata();
        track.mutable_metadata()->erase(queued_key);
    }
    return track;
}

std::vector<Track> tracks_of(const Context& context) {
    std::size_t count = 0;
    for (const auto& page : context.pages()) {
        count += page.tracks_size();
    }
    std::vector<Track> tracks;
    tracks.reserve(count);
    // Keyed by the uid of the first track that has it, which keeps it.
    std::unordered_map<std::string_view, unsigned> uses;
    uses.reserve(count);
    for (const auto& page : context.pages()) {
        for (const auto& source : page.tracks()) {
            Track& track = tracks.emplace_back(track_from(source));
            // Made from the URI rather than the index, so that it survives edits of the context.
            if (track.uid().empty()) {
                track.set_uid(fmt::format("{:016x}", std::hash<std::string>{}(track.uri())));
            }
            if (const unsigned earlier = uses[track.uid()]++) {
                track.set_uid(fmt::format("{}-{}", track.uid(), earlier));
            }
        }
    }
    return tracks;
}

bool has_tracks(const Context& context) {
    return std::ranges::any_of(context.pages(), [](const auto& page) { return !page.tracks().empty(); });
}

} // namespace castora_connect
