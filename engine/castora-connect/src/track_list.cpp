#include "track_list.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <string_view>
#include <unordered_map>

namespace castora_connect {
namespace {

/// The first of `count` tracks with the target's uid, else with its URI.
std::optional<std::size_t> find_track(const SkipTarget& target, std::size_t count, const auto& track_at) {
    std::optional<std::size_t> by_uri;
    for (std::size_t i = 0; i < count; ++i) {
        const Track& track = track_at(i);
        if (!target.uid.empty() && track.uid() == target.uid) {
            return i;
        }
        if (!by_uri && !target.uri.empty() && track.uri() == target.uri) {
            by_uri = i;
        }
    }
    return by_uri;
}

std::optional<std::size_t> find_track(const SkipTarget& target, const std::vector<Track>& tracks) {
    return find_track(target, tracks.size(), [&](std::size_t i) -> const Track& { return tracks[i]; });
}

SkipTarget target_of(const Track& track) {
    return {.uid = track.uid(), .uri = track.uri()};
}

} // namespace

void TrackList::load(std::vector<Track> context, const SkipTarget& target) {
    tracks_ = std::move(context);
    context_size_ = tracks_.size();
    unavailable_.clear();
    current_.reset();
    current_is_anchor_ = false;

    auto start = find_track(target, tracks_);
    if (!start && target.index && *target.index < context_size_) {
        start = target.index;
    }
    arrange(start);
    if (start) {
        --next_;
    }
    if (const auto first = upcoming(1); !first.empty()) {
        move_to(first.front());
    }
    keep_queue_apart();
}

void TrackList::update(std::vector<Track> context) {
    const auto old_anchor = anchor();
    std::optional<std::size_t> new_anchor;
    std::optional<std::size_t> successor;
    if (old_anchor && *old_anchor >= context_size_) {
        new_anchor = *old_anchor - context_size_ + context.size();
    } else if (old_anchor) {
        new_anchor = find_track(target_of(tracks_[*old_anchor]), context);
    }
    if (!new_anchor && next_ < order_.size()) {
        successor = find_track(target_of(at(next_)), context);
    }

    const std::size_t size = context.size();
    std::move(tracks_.begin() + context_size_, tracks_.end(), std::back_inserter(context));
    tracks_ = std::move(context);
    context_size_ = size;

    arrange(new_anchor ? new_anchor : successor);
    if (successor) {
        --next_;
    }
    // An entry that cannot be played keeps the place of the current track, which plays on.
    current_is_anchor_ = current_is_anchor_ && new_anchor && is_playable(tracks_[*new_anchor]);
    if (current_is_anchor_) {
        current_ = tracks_[*new_anchor];
    }
    keep_queue_apart();
}

void TrackList::add_autoplay(std::vector<Track> tracks) {
    std::unordered_set<std::string> known;
    for (const Track& track : tracks_) {
        known.insert(track.uri());
    }
    for (Track& track : tracks) {
        if (known.insert(track.uri()).second) {
            track.set_provider(provider::autoplay);
            order_.push_back(tracks_.size());
            tracks_.push_back(std::move(track));
        }
    }
    keep_queue_apart();
}

void TrackList::enqueue(Track track) {
    add_to_queue(std::move(track));
    keep_queue_apart();
}

void TrackList::set_next_tracks(std::vector<Track> tracks) {
    // Only what the client was shown, and has not played yet, can have been moved or removed.
    std::unordered_map<std::string_view, std::size_t> shown;
    Position shown_end = next_;
    for (const Position position : upcoming(max_next - std::min(max_next, queue_.size()))) {
        if (position >= next_) {
            shown.emplace(at(position).uid(), order_[position]);
            shown_end = position + 1;
        }
    }
    std::unordered_set<std::string_view> listed;
    for (const Track& track : tracks_) {
        listed.insert(track.uid());
    }
    std::unordered_map<std::string, Track> queued;
    for (const Track& track : queue_) {
        queued.emplace(track.uid(), track);
    }
    const std::vector<Track> unseen(queue_.begin() + std::min(max_next, queue_.size()), queue_.end());

    queue_.clear();
    std::vector<std::size_t> edited;
    for (Track& track : tracks) {
        // Our own copy, which is known to be playable whatever the client sends under its uid.
        if (auto kept = queued.extract(track.uid())) {
            queue_.push_back(std::move(kept.mapped()));
        } else if (is_queued(track) || !listed.contains(track.uid())) {
            add_to_queue(std::move(track));
        } else if (const auto entry = shown.extract(track.uid())) {
            edited.push_back(entry.mapped());
        }
    }
    queue_.insert(queue_.end(), unseen.begin(), unseen.end());
    order_.insert(order_.erase(order_.begin() + next_, order_.begin() + shown_end), edited.begin(), edited.end());
    keep_queue_apart();
}

bool TrackList::next() {
    if (!queue_.empty()) {
        take_from_queue(0);
        return true;
    }
    const auto positions = upcoming(1);
    if (!positions.empty()) {
        move_to(positions.front());
    }
    return !positions.empty();
}

bool TrackList::skip_to(const SkipTarget& target) {
    const auto positions = upcoming(order_.size());
    const std::size_t queued = queue_.size();
    const auto found = find_track(target, queued + positions.size(), [&](std::size_t i) -> const Track& {
        return i < queued ? queue_[i] : at(positions[i - queued]);
    });
    if (found && *found < queued) {
        take_from_queue(*found);
    } else if (found) {
        move_to(positions[*found - queued]);
    }
    return found.has_value();
}

bool TrackList::previous(std::uint32_t position_ms) {
    if (position_ms >= under_way_ms) {
        return false;
    }
    auto positions = past(1);
    if (positions.empty() && repeat_context_) {
        positions = upcoming(order_.size());
        std::erase_if(positions, [&](Position position) { return position < next_; });
    }
    if (!positions.empty()) {
        move_to(positions.back());
    }
    return !positions.empty();
}

void TrackList::rewind() {
    tracks_.resize(context_size_);
    load(std::move(tracks_));
}

void TrackList::set_shuffle(std::optional<std::uint64_t> seed) {
    seed_ = seed;
    arrange(anchor());
}

std::optional<std::size_t> TrackList::current_index() const {
    const auto index = anchor();
    return current_is_anchor_ && *index < context_size_ ? index : std::nullopt;
}

const Track* TrackList::following() const {
    if (repeat_track_ && current_) {
        return &*current_;
    }
    if (!queue_.empty()) {
        return &queue_.front();
    }
    const auto positions = upcoming(1);
    return positions.empty() ? nullptr : &at(positions.front());
}

std::vector<Track> TrackList::previous_tracks() const {
    std::vector<Track> tracks;
    for (const Position position : past(max_previous)) {
        tracks.push_back(at(position));
    }
    return tracks;
}

std::vector<Track> TrackList::next_tracks() const {
    std::vector<Track> tracks(queue_.begin(), queue_.begin() + std::min(max_next, queue_.size()));
    for (const Position position : upcoming(max_next - tracks.size())) {
        tracks.push_back(at(position));
    }
    return tracks;
}

bool TrackList::is_offered(const Track& track) const {
    const bool wanted = track.provider() != provider::autoplay || (autoplay_ && !repeat_context_);
    return wanted && is_playable(track) && !unavailable_.contains(track.uri());
}

/// The positions still to come; when the context repeats, one full lap.
std::vector<TrackList::Position> TrackList::upcoming(std::size_t limit) const {
    std::vector<Position> positions;
    const std::size_t span = repeat_context_ ? order_.size() : order_.size() - next_;
    for (std::size_t step = 0; step < span && positions.size() < limit; ++step) {
        const Position position = (next_ + step) % order_.size();
        if (is_offered(at(position))) {
            positions.push_back(position);
        }
    }
    return positions;
}

/// The last positions before the current track, oldest first.
std::vector<TrackList::Position> TrackList::past(std::size_t limit) const {
    std::vector<Position> positions;
    for (Position end = current_is_anchor_ ? next_ - 1 : next_; end > 0 && positions.size() < limit; --end) {
        if (is_offered(at(end - 1))) {
            positions.push_back(end - 1);
        }
    }
    std::ranges::reverse(positions);
    return positions;
}

std::optional<std::size_t> TrackList::anchor() const {
    return next_ > 0 ? std::optional(order_[next_ - 1]) : std::nullopt;
}

/// Works the order out afresh, to go on after the given track or else from the beginning.
void TrackList::arrange(std::optional<std::size_t> anchor) {
    order_.resize(tracks_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    if (seed_) {
        const auto context_end = order_.begin() + context_size_;
        std::shuffle(order_.begin(), context_end, std::mt19937_64(*seed_));
        if (anchor) {
            std::rotate(order_.begin(), std::find(order_.begin(), context_end, *anchor), context_end);
        }
    }
    next_ = anchor ? std::ranges::find(order_, *anchor) - order_.begin() + 1 : 0;
}

void TrackList::move_to(Position position) {
    current_ = at(position);
    current_is_anchor_ = true;
    next_ = position + 1;
}

void TrackList::add_to_queue(Track track) {
    if (!is_playable(track)) {
        return;
    }
    // Asking for a track by name is reason enough to try it again.
    unavailable_.erase(track.uri());
    track.set_provider(provider::queue);
    track.set_uid("q" + std::to_string(queued_count_++));
    (*track.mutable_metadata())[queued_key] = "true";
    queue_.push_back(std::move(track));
}

/// Clients tell tracks apart by their uid, and a context may use those that the queue would.
void TrackList::keep_queue_apart() {
    if (queue_.empty()) {
        return;
    }
    std::unordered_set<std::string_view> taken;
    for (const Track& track : tracks_) {
        taken.insert(track.uid());
    }
    for (Track& queued : queue_) {
        while (taken.contains(queued.uid())) {
            queued.set_uid("q" + std::to_string(queued_count_++));
        }
    }
}

void TrackList::take_from_queue(std::size_t index) {
    current_ = std::move(queue_[index]);
    current_is_anchor_ = false;
    queue_.erase(queue_.begin(), queue_.begin() + index + 1);
}

} // namespace castora_connect
