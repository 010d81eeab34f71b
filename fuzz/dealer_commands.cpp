// Input: the JSON of a player command, also taken as the message that a transfer carries.

#include "castora_core/dealer/request.h"
#include "castora_protocol/codec.h"
#include "handover.h"
#include "support/harness.h"
#include "support/silent_log.h"

using namespace castora_connect;
using namespace castora_core::dealer;
using castora_protocol::transfer_state::TransferState;
using fuzz::require;

namespace {

/// Plays some tracks and goes back over them.
void walk(TrackList& tracks) {
    constexpr int steps = 4;
    for (int step = 0; step < steps; ++step) {
        // Taken before next() moves on, since the check below compares the new current track with
        // the former front of this list.
        const auto upcoming = tracks.next_tracks();
        require(std::ranges::all_of(upcoming, is_playable), "only what can be played is listed");
        // next() comes first in the condition so that the step is taken even when nothing is
        // listed. Only the comparison is then left out.
        if (tracks.next() && !upcoming.empty()) {
            require(tracks.current().value().uri() == upcoming.front().uri(), "what is listed next plays next");
        }
    }
    for (int step = 0; step < steps; ++step) {
        tracks.previous(0);
    }
}

void take_over(const TransferState& state) {
    // A fixed time instead of the clock lets the same input run the same way again.
    constexpr Timestamp now = 1'700'000'000'000;
    if (auto handover = Handover::from(state, now, 1)) {
        require(is_playable(handover->tracks.current().value()), "a handover has something to play");
        walk(handover->tracks);
    }
}

void carry_out(const Command& command) {
    TrackList tracks;
    // A transfer with data gets its list from the handover, so `tracks` stays empty. One without
    // data matches no later branch either. In both cases the walk at the end runs over an empty
    // list, which it has to withstand.
    if (const auto* transfer = std::get_if<TransferCommand>(&command); transfer && transfer->data) {
        take_over(*transfer->data);
    } else if (const auto* play = std::get_if<PlayCommand>(&command)) {
        // A missing skip_to counts as an empty one, and a missing uid or uri becomes empty text,
        // while the index is handed on as it is.
        const auto to = play->options.skip_to.value_or(SkipTo{});
        tracks.load(tracks_of(play->context), {to.track_uid.value_or(""), to.track_uri.value_or(""), to.track_index});
    } else if (const auto* update = std::get_if<UpdateContextCommand>(&command)) {
        tracks.update(tracks_of(update->context));
    } else if (const auto* queue = std::get_if<SetQueueCommand>(&command)) {
        tracks.set_next_tracks(queue->next_tracks);
    }
    walk(tracks);
}

} // namespace

void fuzz::exercise(Input input) {
    log_silently();
    if (const auto request = Request::parse(base::as_text(input))) {
        carry_out(request->command);
    }
    // The same bytes are read again, now as binary protobuf, whether or not they were a JSON
    // request.
    if (const auto state = castora_protocol::parse_from_bytes<TransferState>(input)) {
        take_over(*state);
    }
}
