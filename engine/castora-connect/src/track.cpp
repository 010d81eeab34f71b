#include "track.h"

#include "base/bytes.h"
#include "castora_core/spotify_uri.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

namespace castora_connect {

using castora_core::SpotifyId;
using castora_core::SpotifyUri;

namespace {

/// How often each uid came before. A long context's table is touched at random, so it is one flat array, and it holds
/// no copy of a uid, only the place of the first track that has it, which keeps it.
class UidUses {
public:
    explicit UidUses(std::size_t count) : slots_(std::bit_ceil(2 * count + 2)) {}

    /// How many tracks before this one had its uid. The tracks must stay where they are while the table lives.
    unsigned count(const std::vector<Track>& tracks, std::size_t index) {
        const std::string& uid = tracks[index].uid();
        const std::size_t hash = std::hash<std::string_view>{}(uid);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.uses == 0) {
                slot = {.hash = static_cast<std::uint32_t>(hash), .uses = 1, .first = index};
                return 0;
            }
            if (slot.hash == static_cast<std::uint32_t>(hash) && tracks[slot.first].uid() == uid) {
                return slot.uses++;
            }
        }
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t uses = 0;
        std::size_t first = 0;
    };
    std::vector<Slot> slots_;
};

} // namespace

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
    UidUses uses(count);
    for (const auto& page : context.pages()) {
        for (const auto& source : page.tracks()) {
            Track& track = tracks.emplace_back(track_from(source));
            // Made from the URI rather than the index, so that it survives edits of the context.
            if (track.uid().empty()) {
                track.set_uid(fmt::format("{:016x}", std::hash<std::string>{}(track.uri())));
            }
            if (const unsigned earlier = uses.count(tracks, tracks.size() - 1)) {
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
