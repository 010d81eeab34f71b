#pragma once

#include "base/async/spawn.h"
#include "spotify/session_links.h"

namespace corvane::spotify {

/// Keeps the device signed in and listed, one session after another. It ends on request, or when the account is
/// refused; never because of the network. Its ends of the channels close when it does.
class SessionTask {
public:
    SessionTask(SessionOptions options, SessionLinks links);
    SessionTask(const SessionTask&) = delete;

    /// Once the command channel has closed: gives a listed device the moment it needs to leave Spotify's list.
    base::Task<> wind_down();

private:
    base::Task<> supervise(SessionOptions options, SessionLinks links);

    bool device_started_ = false;
    base::TaskHandle<> task_;
};

} // namespace corvane::spotify
