/*
 * Puts state into words for the user: notices of trouble, the account line and the mark's spoken
 * summary. Results are built from the arguments alone, and nothing is kept between calls. Errors
 * supply their own wording through description(causes), so the system causes are passed along
 * rather than interpreted here.
 */
#include "LarkmoorApp/Summaries.h"

namespace larkmoor {
namespace {

// The stopped case leaves the switch and shares the final return, which also answers for a value
// outside the enumerators.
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

QStringList notices(const StorageTrouble& settings, const std::optional<StartupError>& start,
                    const SystemCauses& causes) {
    QStringList said;
    if (const auto& reading = settings.reading) {
        // The two-argument arg() fills both markers in one pass, so a "%2" inside the cause text
        // stays as it is.
        said.append(QString("Larkmoor couldn't read its settings (%1), so it started from the defaults. What was there "
                            "is kept at %2.")
                        .arg(reading->cause, reading->keptAt));
    }
    if (const auto& saving = settings.saving) {
        // Has no full stop yet, because the ending depends on the case below.
        const QString failed =
            QString("Larkmoor couldn't save the settings (%1). Changes last until Larkmoor quits").arg(saving->cause);
        // What stayed in the file's place is then the unreadable thing just named.
        const bool isLeftInPlace = settings.reading && settings.reading->keptAt == saving->keptAt;
        // Says where older settings survive, unless reading has already failed on the file at that
        // same path.
        said.append(isLeftInPlace
                        ? failed + "."
                        : failed + QString("; %1 still holds the settings saved before.").arg(saving->keptAt));
    }
    // Every other failure to start reaches the snapshot, and so the status line.
    if (start && start->is<CredentialStoreError, HelperLocation::LocationError>()) {
        said.append(start->description(causes));
    }
    return said;
}

QString accountSummary(const ConnectionState& connection, bool hasCredentials, const QString& deviceName,
                       const SystemCauses& causes) {
    using State = ConnectionState;
    return connection.match(
        [](State::Reconnecting reconnecting) {
            // Attempts below 1 show no number: 0 gives "Reconnecting…", 3 gives "Reconnecting
            // (3)…".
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
