#pragma once

#include "Async/Stream.h"

#include <utility>

namespace larkmoor {

/// Things that happen. A subscriber receives those sent after it subscribed.
template <typename Event>
class EventStream final : public Stream<Event> {
public:
    EventStream() = default;
    /// While nobody is subscribed, keeps the newest `backlogLimit` events for the next subscriber.
    explicit EventStream(std::size_t backlogLimit) : backlogLimit_(backlogLimit) {}

    void send(const Event& event) {
        if (this->publish(event)) {
            return;
        }
        backlog_.push_back(event);
        if (backlog_.size() > backlogLimit_) {
            backlog_.erase(backlog_.begin());
        }
    }

private:
    std::vector<Event> takeFirstValues() override { return std::exchange(backlog_, {}); }

    std::size_t backlogLimit_ = 0;
    std::vector<Event> backlog_;
};

} // namespace larkmoor
