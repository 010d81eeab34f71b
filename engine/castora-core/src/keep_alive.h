#pragma once

#include "base/async/runtime.h"

#include <string_view>

namespace castora_core {

enum class KeepAliveState { ExpectingPing, PendingPong, ExpectingPongAck };

/// The access point pings; we answer a minute later; it acknowledges, and in time pings again.
class KeepAlive {
public:
    explicit KeepAlive(base::Instant now) : deadline_(now + std::chrono::seconds(20)) {}

    void ping_received(base::Instant now) { enter(KeepAliveState::PendingPong, now + std::chrono::seconds(60)); }
    void pong_sent(base::Instant now) { enter(KeepAliveState::ExpectingPongAck, now + std::chrono::seconds(20)); }
    void pong_acknowledged(base::Instant now) { enter(KeepAliveState::ExpectingPing, now + std::chrono::seconds(80)); }

    KeepAliveState state() const { return state_; }
    /// When the pong is due or, in the other states, the connection counts as dead.
    base::Instant deadline() const { return deadline_; }

    std::string_view to_string() const {
        switch (state_) {
        case KeepAliveState::ExpectingPing: return "ExpectingPing";
        case KeepAliveState::PendingPong: return "PendingPong";
        case KeepAliveState::ExpectingPongAck: return "ExpectingPongAck";
        }
        std::unreachable();
    }

private:
    void enter(KeepAliveState state, base::Instant deadline) {
        state_ = state;
        deadline_ = deadline;
    }

    KeepAliveState state_ = KeepAliveState::ExpectingPing;
    base::Instant deadline_;
};

} // namespace castora_core
