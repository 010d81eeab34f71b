/*
 * Builds the two protocol messages through which the device presents itself: one describes the
 * device and its abilities, the other what it plays. Both are assembled from the arguments alone,
 * and nothing is kept between calls. The player's message takes its context from a source, its
 * options from the track list, and its track and position only when the list has a current track.
 * The following tracks go through one function that is also open to other code, so that their
 * revision is renewed whenever they are replaced.
 */
#include "published_state.h"

#include "base/text.h"
#include "castora_core/version.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/impl_trait.h"

namespace castora_connect {
namespace {

namespace connect = castora_protocol::connect;
namespace player = castora_protocol::player;

constexpr auto protocol_version = "3.2.6";

connect::Capabilities capabilities(const ConnectConfig& config) {
    connect::Capabilities able;
    able.set_volume_steps(config.volume_steps);
    // The field takes the inverse of the setting: with volume_control on it is false.
    able.set_field_13(!config.volume_control);
    for (const auto* type : {"audio/episode", "audio/track", "audio/local"}) {
        able.add_supported_types(type);
    }
    // What the service expects of a device that can be controlled.
    for (const int flag : {2, 5, 7, 10, 15, 16, 19, 20, 22, 23, 25}) {
        // Reflection sets the fields by number, so each number in the list must belong to a
        // singular bool field of Capabilities. FindFieldByNumber gives null for a number that the
        // message lacks, and SetBool cannot work with that.
        able.GetReflection()->SetBool(&able, able.GetDescriptor()->FindFieldByNumber(flag), true);
    }
    able.set_field_30(4);
    return able;
}

/// Changes whenever the tracks do.
std::string revision_of(const std::vector<Track>& tracks) {
    base::Bytes all;
    for (const Track& track : tracks) {
        base::append(all, castora_protocol::write_to_bytes(track).value_or(base::Bytes{}));
    }
    return std::to_string(std::hash<std::string_view>{}(base::as_text(all)));
}

// Needs a current track, which is dereferenced here without a check. player_state() makes sure of
// it first.
void add_tracks(player::PlayerState& state, const TrackList& tracks) {
    *state.mutable_track() = *tracks.current();
    // Without an index the field stays unset, rather than pointing at track 0.
    if (const auto index = tracks.current_index()) {
        state.mutable_index()->set_track(*index);
    }
    for (Track& track : tracks.previous_tracks()) {
        *state.add_prev_tracks() = std::move(track);
    }
    set_next_tracks(state, tracks.next_tracks());
}

void add_playhead(player::PlayerState& state, const Playhead& playhead) {
    state.set_timestamp(playhead.timestamp);
    state.set_position_as_of_timestamp(playhead.position_ms);
    state.set_duration(playhead.duration_ms);
    // This stays true during a pause: a paused playhead gives is_playing true, is_paused true and
    // speed 0. While buffering, is_paused can be false and the speed is still 0, so clients do not
    // extrapolate.
    state.set_is_playing(true);
    state.set_is_paused(playhead.paused);
    state.set_is_buffering(playhead.buffering);
    state.set_playback_speed(playhead.moving() ? 1 : 0);
}

} // namespace

void set_next_tracks(player::PlayerState& state, std::vector<Track> next) {
    // The revision has to be taken before the loop below, which moves the tracks out of the list.
    state.set_queue_revision(revision_of(next));
    state.clear_next_tracks();
    for (Track& track : next) {
        *state.add_next_tracks() = std::move(track);
    }
}

void Source::describe(const Context& context) {
    if (uri.empty()) {
        uri = context.uri();
    }
    if (context.has_url()) {
        url = context.url();
    }
    // Entries merge key by key and the later call wins: {a: 1, b: 2} followed by {b: 3} leaves {a:
    // 1, b: 3}.
    for (const auto& [key, value] : context.metadata()) {
        metadata[key] = value;
    }
    if (context.has_restrictions()) {
        restrictions = castora_protocol::impl_trait::to_player(context.restrictions());
    }
}

connect::DeviceInfo device_info(const ConnectConfig& config, const std::string& device_id,
                                const std::string& client_id) {
    connect::DeviceInfo info;
    info.set_field_1(true);
    info.set_volume(config.initial_volume);
    info.set_name(config.name);
    *info.mutable_capabilities() = capabilities(config);
    info.set_field_6(std::string(castora_core::version::package_version));
    info.set_device_type(static_cast<castora_protocol::devices::DeviceType>(config.device_type));
    info.set_field_9(protocol_version);
    info.set_device_id(device_id);
    info.set_client_id(client_id);
    info.set_field_25(config.is_group);
    return info;
}

player::PlayerState player_state(const Source& source, const TrackList& tracks, const Playhead& playhead) {
    player::PlayerState state;
    state.set_context_uri(source.uri);
    state.set_context_url(source.url);
    *state.mutable_play_origin() = source.origin;
    *state.mutable_suppressions() = source.suppressions;
    *state.mutable_restrictions() = source.restrictions;

    auto& metadata = *state.mutable_context_metadata();
    metadata = source.metadata;
    // The seed comes from the track list alone. One that arrived with the context is dropped, or
    // an unshuffled list would still be published with a seed.
    metadata.erase(shuffle_seed_key);
    if (const auto seed = tracks.shuffle_seed()) {
        metadata[shuffle_seed_key] = std::to_string(*seed);
    }

    auto& options = *state.mutable_options();
    options.set_shuffling_context(tracks.shuffle_seed().has_value());
    options.set_repeating_context(tracks.repeats_context());
    options.set_repeating_track(tracks.repeats_track());

    if (tracks.current()) {
        add_tracks(state, tracks);
        add_playhead(state, playhead);
    }
    return state;
}

} // namespace castora_connect
