#pragma once

#include "airplay/rtsp.h"

#include <atomic>
#include <mutex>

namespace corvane::airplay {

/// The encrypted control connection to one receiver, and the session that it stands for. Safe from any
/// thread: requests take turns.
class ControlLink {
public:
    ControlLink(Channel channel, std::string_view local_address);

    /// The headers that name the session.
    const Headers& identity() const { return identity_; }

    /// Blocks for the reply. Without a URI the request goes to the session; without headers it gets `identity`.
    Result<Response, RtspError> request(Request request);

    /// The "statusFlags" of GET /info.
    std::optional<std::uint64_t> status_flags();

    /// Sends TEARDOWN, waiting at most `limit` for its turn and again for the reply. Every later request fails.
    void tear_down(Duration limit);

    /// Fails the request under way, and every later one.
    void interrupt() { channel_.interrupt(); }

private:
    Request addressed(Request request) const;

    const std::string session_url_;
    const Headers identity_;
    std::timed_mutex mutex_;
    std::atomic<bool> torn_down_ = false;
    Channel channel_;
};

} // namespace corvane::airplay
