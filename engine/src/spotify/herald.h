#pragma once

#include "base/async/runtime.h"
#include "castora_playback/player_event.h"
#include "ipc/protocol.h"

#include <deque>

namespace corvane::spotify {

/// Tells the application of a track that follows another without a gap as it begins to sound, not as its first packet
/// goes out while the output still holds the end of the one before. Until then what is said of the new track waits, in
/// order; a jump or a stop lets it all go at once, ahead of itself. A pause keeps what the output holds, so what waits
/// waits on with it: the pause and the play after it tell the place in the track before. A track that does not follow
/// throws away what the output holds: what waits of the tracks that were in it is dropped, for they are never heard,
/// and only their errors go at once. Events that are not about the music never wait.
class Herald {
public:
    /// What to send now for an event and its envelope, in order.
    std::vector<ipc::Envelope> take(const castora_playback::PlayerEvent& player_event,
                                    std::optional<ipc::Envelope> envelope, base::Instant now);
    /// What has waited long enough.
    std::vector<ipc::Envelope> release(base::Instant now);
    /// When the next waiting envelope is due.
    std::optional<base::Instant> next_release() const;

private:
    /// Drops what waits but the errors, which go to `out`.
    void cut(std::vector<ipc::Envelope>& out);
    /// A pause or a play of the track before, which ends at `end_heard_at_`, at its place then.
    ipc::Envelope at_place_heard(ipc::Envelope envelope, base::Instant now) const;
    void remember(const std::vector<ipc::Envelope>& out);

    struct Waiting {
        base::Instant due;
        ipc::Envelope envelope;
    };

    std::deque<Waiting> waiting_;
    /// Until then, the output is still playing the track before.
    base::Instant end_heard_at_{};
    /// The next track that the player takes up follows the one before without a gap: it comes first after the end or
    /// the failure of a track, unless the output has been cut since.
    bool next_follows_ = false;
    /// While paused with the end of the track before still to be heard: nothing is heard until playback goes on.
    std::optional<base::Instant> paused_at_;
    /// Of the last track told.
    std::optional<std::uint32_t> told_duration_ms_;
};

} // namespace corvane::spotify
