#pragma once

#include "base/async/spawn.h"
#include "castora_connect/spirc.h"
#include "spotify/events.h"
#include "spotify/herald.h"
#include "spotify/registration.h"
#include "spotify/session_links.h"

namespace corvane::spotify {

/// The user's playback that a lost session held, for the next one to ask back.
struct HeldPlayback {
    bool playing = false;
    /// Where its audio stopped, if a track had been loaded.
    std::optional<castora_playback::TrackPlace> place = {};
};

struct RunOutcome {
    enum class Kind {
        /// To be rebuilt.
        Lost,
        /// Ended on request.
        Stopped,
    };
    using enum Kind;

    Kind kind;
    std::optional<HeldPlayback> held = {};
};

/// Closes the session's dealer and shuts the session down. After half a second it leaves the dealer to close by itself.
base::Task<> retire(castora_core::Session session);

/// A session whose Connect device has started: passes commands in and events out, and watches for its loss.
class LiveSession {
public:
    LiveSession(const SessionOptions& options, SessionLinks& links, castora_core::Session session,
                castora_connect::Spirc::Started device, std::shared_ptr<castora_playback::Player> player,
                base::Receiver<castora_playback::PlayerEvent> player_events);

    /// Returns when the session is over and retired.
    base::Task<RunOutcome> supervise(std::optional<HeldPlayback> resume);

private:
    base::Task<RunOutcome> watch();
    /// False when the session has to be given up.
    bool check_health();
    void check_connection();
    void on_player_event(const castora_playback::PlayerEvent& player_event);
    void send(std::vector<ipc::Envelope> envelopes);
    void on_command(EngineCommand command);
    base::Result<> apply(EngineCommand command);
    void sign_out();
    RunOutcome lost();

    const SessionOptions& options_;
    SessionLinks& links_;
    castora_core::Session session_;
    castora_connect::Spirc spirc_;
    base::TaskHandle<> device_loop_;
    std::shared_ptr<castora_playback::Player> player_;
    base::Receiver<castora_playback::PlayerEvent> player_events_;
    Translator translator_;
    Herald herald_;
    Registration registration_{base::now()};
    bool active_ = false;
    /// Set when playback is to start once it has been transferred here.
    bool transfer_requested_ = false;
    enum class Held { Nothing, Paused, Playing } held_ = Held::Nothing;
    bool signed_out_ = false;
};

} // namespace corvane::spotify
