/*
 * Turns the transfer state of another device into a source, a track list with a current track, and
 * a place to start from. Later steps build on earlier ones: the track that was playing is loaded
 * before the context and the queue are added around it, and only then is the current track
 * settled. Nothing is played or looked up here; Playback does both when it takes the result over.
 */
#include "handover.h"

#include "base/text.h"
#include "castora_protocol/impl_trait.h"

#include <cmath>

namespace castora_connect {
namespace {

namespace impl_trait = castora_protocol::impl_trait;

std::optional<std::uint64_t> seed_of(const Context& context) {
    const auto entry = context.metadata().find(shuffle_seed_key);
    return entry == context.metadata().end() ? std::nullopt : base::parse_integer<std::uint64_t>(entry->second);
}

std::uint32_t position_of(const castora_protocol::playback::Playback& playback, Timestamp now) {
    const bool moving = !playback.is_paused() && playback.timestamp() > 0;
    // At 30000 ms as of time 1000000, a playing track is at 35000 by 1005000 at speed 1. When
    // paused or without a timestamp, no time passes and it stays at 30000. A speed that is zero,
    // negative or not finite counts as 1.
    const double speed = playback.playback_speed();
    return extrapolate(playback.position_as_of_timestamp(), moving ? playback.timestamp() : now, now,
                       std::isfinite(speed) && speed > 0 ? speed : 1);
}

} // namespace

base::Result<Handover> Handover::from(const castora_protocol::transfer_state::TransferState& state, Timestamp now,
                                      std::uint64_t spare_seed) {
    const Context& context = state.session().context();
    Handover handover{
        .source = {.origin = impl_trait::to_player(state.session().play_origin()),
                   .suppressions = impl_trait::to_player(state.session().suppressions())},
        .needs_context = !has_tracks(context) && !context.uri().empty(),
        .position_ms = position_of(state.playback(), now),
        .paused = state.playback().is_paused(),
    };
    handover.source.describe(context);

    TrackList& tracks = handover.tracks;
    if (state.context_player_options().shuffling_context()) {
        tracks.set_shuffle(seed_of(context).value_or(spare_seed));
    }
    // The track alone comes first, so that it plays whether or not the context has it.
    Context alone;
    *alone.add_pages() = impl_trait::page_from(std::vector{state.playback().current_track()});
    tracks.load(tracks_of(alone));
    if (has_tracks(context)) {
        tracks.update(tracks_of(context));
    }
    for (const auto& queued : state.queue().tracks()) {
        tracks.enqueue(track_from(queued));
    }

    // Moves on to the queued track and keeps the transferred position for it.
    if (state.queue().is_playing_queue() && tracks.has_queue()) {
        tracks.next();
    } else if (!tracks.current()) {
        // The position belonged to a track that is not in the list, so the one taken instead
        // starts from its beginning.
        handover.position_ms = 0;
        if (!tracks.next()) {
            return base::fail(base::Error::failed_precondition("the transfer names nothing that can be played"));
        }
    }
    tracks.set_repeat_context(state.context_player_options().repeating_context());
    tracks.set_repeat_track(state.context_player_options().repeating_track());
    return handover;
}

} // namespace castora_connect
