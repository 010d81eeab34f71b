#include "packet_queue.h"

namespace castora_playback {

void PacketQueue::push(Item item, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    items_.push_back(std::move(item));
    if (items_.size() >= capacity) {
        has_room_.wait(lock, stop, [this] { return items_.size() <= capacity / 2; });
    } else if (items_.size() == burst || is_last(items_.back())) {
        lock.unlock();
        has_item_.notify_one();
    }
}

std::optional<PacketQueue::Item> PacketQueue::pop(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // The decoder wakes a dry output only once it has a burst, and what it has when it comes to wait for the file
    // would wait with it; so the output looks again now and then.
    while (!has_item_.wait_for(lock, stop, dry_look, [this] { return !items_.empty(); })) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (is_last(items_.front())) {
        return items_.front();
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    position_ += item->frames();
    if (items_.size() == capacity / 2) {
        lock.unlock();
        has_room_.notify_one();
    }
    return item;
}

std::uint64_t PacketQueue::position() const {
    const std::scoped_lock lock(mutex_);
    return position_;
}

} // namespace castora_playback
