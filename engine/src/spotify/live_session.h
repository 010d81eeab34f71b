#pragma once

#include "base/async/spawn.h"
#include "castora_connect/spirc.h"
#include "spotify/events.h"
#include "spotify/registration.h"
#include "spotify/session_links.h"

namespace corvane::spotify {

struct RunOutcome {
    enum class Kind {
        /// To be rebuilt.
        Lost,
        /// Ended on request.
        Stopped,
    };
    using enum Kind;

    Kind kind;
    bool was_playing = false;
};

/// Closes the session's dealer and shuts the session down. After half a second it leaves the dealer to close by itself.
base::Task<> retire(castora_core::Session session);

/// A session whose Connect device has started: passes commands in and events out, and watches for its loss.
class LiveSession {
public:
    LiveSession(const SessionOptions& options, SessionLinks& links, castora_core::Session session,
                castora_connect::Spirc::Started device, base::Receiver<castora_playback::PlayerEvent> player_events);

    /// Returns when the session is over and retired.
    base::Task<RunOutcome> supervise(bool resume_playback);

private:
    base::Task<RunOutcome> watch();
    /// False when the session has to be given up.
    bool check_health();
    void check_connection();
    void on_player_event(const castora_playback::PlayerEvent& player_event);
    void on_command(EngineCommand command);
    base::Result<> apply(EngineCommand command);
    void sign_out();
    RunOutcome lost();

    const SessionOptions& options_;
    SessionLinks& links_;
    castora_core::Session session_;
    castora_connect::Spirc spirc_;
    base::TaskHandle<> device_loop_;
    base::Receiver<castora_playback::PlayerEvent> player_events_;
    Translator translator_;
    Registration registration_{base::now()};
    bool active_ = false;
    bool transfer_requested_ = false;
    bool playing_ = false;
    bool signed_out_ = false;
};

} // namespace corvane::spotify
