#include "spotify/events.h"

#include "base/overloaded.h"
#include "base/text.h"
#include "castora_playback/mixer.h"
#include "ipc/event.h"

#include <algorithm>
#include <ranges>

namespace corvane::spotify {
namespace {

namespace event = castora_playback::event;
using base::Json;
using castora_metadata::AudioItem;
using castora_metadata::CoverImage;
using castora_playback::PlayerEvent;
using ipc::Event;

template <class... Kinds>
bool is(const PlayerEvent& player_event) {
    return (std::holds_alternative<Kinds>(player_event) || ...);
}

// The service and the account's other clients choose these texts. Real ones are far shorter; the
// bounds keep the largest event inside one frame even when JSON escapes every byte in six.
constexpr std::size_t max_name_characters = 1000;
constexpr std::size_t max_name_bytes = 4000;
constexpr std::size_t max_artist_characters = 200;
constexpr std::size_t max_artist_bytes = 800;
constexpr std::size_t max_artists = 32;
constexpr std::size_t max_url_bytes = 2048;

Json name(std::string_view text) {
    return base::leading_text(text, max_name_characters, max_name_bytes);
}

Json artists(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& each : names | std::views::take(max_artists)) {
        list.push_back(base::leading_text(each, max_artist_characters, max_artist_bytes));
    }
    return list;
}

Json artwork_url(const std::vector<CoverImage>& covers) {
    // From the back, so that the later of two equals wins.
    const auto largest = std::ranges::max_element(
        covers.rbegin(), covers.rend(), {}, [](const auto& cover) { return std::int64_t{cover.width} * cover.height; });
    // A shortened address would lead elsewhere.
    return largest != covers.rend() && largest->url.starts_with("https://") && largest->url.size() <= max_url_bytes
               ? Json(largest->url)
               : Json();
}

ipc::Envelope track_changed(const AudioItem& item, bool continuous, bool reset_before_decode) {
    Json payload{
        {"artwork_url", artwork_url(item.covers)},    {"continuous", continuous}, {"duration_ms", item.duration_ms},
        {"reset_before_decode", reset_before_decode}, {"title", name(item.name)}, {"track_id", item.track_id.to_uri()},
    };
    std::visit(base::Overloaded{[&](const castora_metadata::TrackFields& track) {
                                    payload["album"] = name(track.album);
                                    payload["artists"] = artists(track.artists);
                                },
                                [&](const castora_metadata::EpisodeFields& episode) {
                                    payload["album"] = nullptr;
                                    payload["artists"] = artists({episode.show_name});
                                }},
               item.unique_fields);
    return Event::of("player.track_changed", std::move(payload));
}

ipc::Envelope at(std::string type, std::uint32_t position_ms) {
    return Event::of(std::move(type), {{"position_ms", position_ms}});
}

} // namespace

std::optional<ipc::Envelope> translate_event(const PlayerEvent& player_event, bool continuous,
                                             bool reset_before_decode) {
    const base::Overloaded translation{
        [](const event::Stopped&) { return Event::of("player.stopped"); },
        [](const event::Playing& playing) { return at("player.playing", playing.position_ms); },
        [](const event::Paused& paused) { return at("player.paused", paused.position_ms); },
        [](const event::Seeked& seeked) { return at("player.seeked", seeked.position_ms); },
        [](const event::PositionDrifted& drift) { return at("player.position_changed", drift.position_ms); },
        [](const event::PositionReport& report) { return at("player.position_changed", report.position_ms); },
        [](const event::Unavailable&) {
            return Event::error("track_unavailable", "Spotify could not provide this track");
        },
        [](const event::VolumeChanged& change) {
            const double volume = static_cast<double>(change.volume) / castora_playback::Mixer::full_volume;
            return Event::of("player.volume_changed", {{"volume", volume}});
        },
        [&](const event::TrackLoaded& loaded) {
            return track_changed(loaded.audio_item, continuous, reset_before_decode);
        },
        [](const event::SessionConnected&) { return Event::of("spotify.connected"); },
        [](const event::SessionDisconnected&) { return Event::of("spotify.inactive"); },
        [](const event::ShuffleChanged& change) {
            return Event::of("player.shuffle_changed", {{"shuffle", change.shuffle}});
        },
        [](const event::RepeatChanged& change) {
            return Event::of("player.repeat_changed", {{"context", change.context}, {"track", change.track}});
        },
        [](const auto&) { return std::nullopt; },
    };
    return std::visit<std::optional<ipc::Envelope>>(translation, player_event);
}

std::optional<ipc::Envelope> Translator::translate(const PlayerEvent& player_event) {
    auto envelope = translate_event(player_event, after_end_of_track_, reset_before_decode_);
    if (is<event::EndOfTrack>(player_event)) {
        *this = {};
        after_end_of_track_ = true;
    } else if (is<event::RequestIdAssigned>(player_event)) {
        after_end_of_track_ = after_end_of_track_ && !new_request_after_end_;
        new_request_after_end_ = true;
        reset_before_decode_ = !after_end_of_track_;
    } else if (is<event::Cut>(player_event)) {
        // The end of the last track has been thrown away with the rest of what the output held: a pick or a skip that
        // comes while it plays out is a jump, though the player's next request is the first after the end.
        after_end_of_track_ = false;
    } else if (is<event::Stopped, event::Seeked, event::SessionDisconnected>(player_event)) {
        // A pause keeps what the output holds, so that a track loaded during it still follows the end of the last.
        after_end_of_track_ = false;
        new_request_after_end_ = false;
    } else if (is<event::TrackLoaded>(player_event)) {
        *this = {};
    }
    return envelope;
}

} // namespace corvane::spotify
