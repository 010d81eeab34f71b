#pragma once

#include "base/async/runtime.h"

#include <string_view>

namespace castora_core {

/// The access point pings; we answer a minute later; it acknowledges, and in time pings again.
class KeepAlive {
public:
    enum class State { ExpectingPing, PendingPong, ExpectingPongAck };

    explicit KeepAlive(base::Instant now) : deadline_(now + std::chrono::seconds(20)) {}

    void ping_received(base::Instant now) { enter(State::PendingPong, now + std::chrono::seconds(60)); }
    void pong_sent(base::Instant now) { enter(State::ExpectingPongAck, now + std::chrono::seconds(20)); }
    void pong_acknowledged(base::Instant now) { enter(State::ExpectingPing, now + std::chrono::seconds(80)); }

    State state() const { return state_; }
    /// When the pong is due or, in the other states, the connection counts as dead.
    base::Instant deadline() const { return deadline_; }

    std::string_view to_string() const {
        switch (state_) {
        case State::ExpectingPing: return "ExpectingPing";
        case State::PendingPong: return "PendingPong";
        case State::ExpectingPongAck: return "ExpectingPongAck";
        }
        std::unreachable();
    }

private:
    void enter(State state, base::Instant deadline) {
        state_ = state;
        deadline_ = deadline;
    }

    State state_ = State::ExpectingPing;
    base::Instant deadline_;
};

} // namespace castora_core
