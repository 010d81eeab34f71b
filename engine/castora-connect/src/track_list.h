#pragma once

#include "track.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace castora_connect {

/// Names a track to start at or skip to. It is matched by uid, then by URI, then by its index in the context.
struct SkipTarget {
    std::string uid;
    std::string uri;
    std::optional<std::size_t> index;
};

/// What plays, in which order: the queue first, then the rest of the context, then autoplay. A plain value that
/// knows nothing of the player. Tracks that cannot be played are passed over and never listed.
class TrackList {
public:
    static constexpr std::size_t max_previous = 10;
    static constexpr std::size_t max_next = 80;
    static constexpr std::uint32_t under_way_ms = 3000;

    /// Starts a new context at the target, or without a match at its beginning. The queue and the options stay.
    void load(std::vector<Track> context, const SkipTarget& target = {});
    /// Replaces the context's tracks around the current one, which keeps playing even if it is no longer among them,
    /// or if what takes its place cannot be played.
    void update(std::vector<Track> context);
    /// Appends what follows the context, leaving out tracks that the list already has.
    void add_autoplay(std::vector<Track> tracks);

    void enqueue(Track track);
    /// Takes over a client's edit of `next_tracks()`: additions, removals and moves.
    void set_next_tracks(std::vector<Track> tracks);

    /// Moves to the next track. At the end of the list it returns false and nothing changes.
    bool next();
    /// Moves to an upcoming track. Without a match it returns false and nothing changes.
    bool skip_to(const SkipTarget& target);
    /// Moves to the previous track. Without one, or once the current track is under way, it returns false and
    /// nothing changes: the current track is to start again.
    bool previous(std::uint32_t position_ms);
    /// Goes back to the beginning, and gives unavailable tracks another chance.
    void rewind();
    void mark_unavailable(const std::string& uri) { unavailable_.insert(uri); }

    /// Shuffles the context, or without a seed restores its order. The current track stays, and equal seeds give
    /// it the same successors.
    void set_shuffle(std::optional<std::uint64_t> seed);
    void set_repeat_context(bool on) { repeat_context_ = on; }
    void set_repeat_track(bool on) { repeat_track_ = on; }
    void set_autoplay(bool on) { autoplay_ = on; }

    std::optional<std::uint64_t> shuffle_seed() const { return seed_; }
    bool repeats_context() const { return repeat_context_; }
    bool repeats_track() const { return repeat_track_; }

    bool has_queue() const { return !queue_.empty(); }
    const std::optional<Track>& current() const { return current_; }
    /// The place of the current track in the unshuffled context, if it has one.
    std::optional<std::size_t> current_index() const;
    /// What plays when the current track runs to its end; null if nothing does.
    const Track* following() const;
    /// Whether autoplay is on and would have to supply the next track.
    bool needs_autoplay() const { return autoplay_ && !repeat_context_ && queue_.empty() && upcoming(1).empty(); }

    /// Oldest first, at most `max_previous`.
    std::vector<Track> previous_tracks() const;
    /// At most `max_next`.
    std::vector<Track> next_tracks() const;

private:
    /// An index into `order_`.
    using Position = std::size_t;

    const Track& at(Position position) const { return tracks_[order_[position]]; }
    bool is_offered(const Track& track) const;
    std::vector<Position> upcoming(std::size_t limit) const;
    std::vector<Position> past(std::size_t limit) const;
    std::optional<std::size_t> anchor() const;
    void arrange(std::optional<std::size_t> anchor);
    void move_to(Position position);
    void take_from_queue(std::size_t index);
    void add_to_queue(Track track);
    void keep_queue_apart();

    /// The context's tracks, then those of autoplay.
    std::vector<Track> tracks_;
    std::size_t context_size_ = 0;
    /// Indices into `tracks_`, in playing order.
    std::vector<std::size_t> order_;
    /// Where the order goes on. The track before it is the anchor: the last one played, queued ones aside.
    Position next_ = 0;
    std::optional<Track> current_;
    bool current_is_anchor_ = false;

    std::deque<Track> queue_;
    std::uint64_t queued_count_ = 0;
    std::unordered_set<std::string> unavailable_;

    std::optional<std::uint64_t> seed_;
    bool repeat_context_ = false;
    bool repeat_track_ = false;
    bool autoplay_ = false;
};

} // namespace castora_connect
