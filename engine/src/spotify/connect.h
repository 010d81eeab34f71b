#pragma once

#include "spotify/live_session.h"

namespace corvane::spotify {

struct RunRequest {
    /// Whether the browser may be opened when there are no credentials.
    bool sign_in_requested = false;
    /// The playback that a lost session held, to be asked back from Spotify.
    std::optional<HeldPlayback> resume;
};

/// One session's life: credentials, player and Connect device, then supervision until it ends. A failure to start is
/// one of the `session_error` codes, or a sentence.
base::Task<base::Result<RunOutcome, std::string>> run(const SessionOptions& options, SessionLinks& links,
                                                      RunRequest request, std::function<void()> on_device_started);

} // namespace corvane::spotify
