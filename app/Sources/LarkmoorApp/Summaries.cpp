#include "LarkmoorApp/Summaries.h"

namespace larkmoor {
namespace {

QString word(TransportState transport) {
    switch (transport) {
    case TransportState::playing: return "playing";
    case TransportState::paused: return "paused";
    case TransportState::priming: return "priming";
    case TransportState::stopped: break;
    }
    return "stopped";
}

} // namespace

QString accountSummary(const ConnectionState& connection, bool hasCredentials, const QString& deviceName,
                       const SystemCauses& causes) {
    using State = ConnectionState;
    return connection.match(
        [](State::Reconnecting reconnecting) {
            return reconnecting.attempt < 1 ? QString("Reconnecting…")
                                            : QString("Reconnecting (%1)…").arg(reconnecting.attempt);
        },
        [&](const State::Failed& failed) { return failed.error.description(causes); },
        [&](State::SignedOut) {
            return QString(hasCredentials ? "Signed out · credentials still stored" : "Not signed in");
        },
        [](State::Authenticating) { return QString("Signing in…"); },
        [&](State::Ready) { return QString("Ready · visible in Spotify as " + deviceName); },
        [](State::Active) { return QString("Connected"); });
}

QString accessibilitySummary(const PlaybackSnapshot& snapshot) {
    return word(snapshot.transport) + ", output " + snapshot.route.route().displayName();
}

} // namespace larkmoor
