/*
 * Reduces a snapshot to one state by the first rule that matches: a failed connection outranks
 * route trouble, which outranks a connection being made, which outranks sound.
 */
#include "MenuBarUI/LarkmoorMarkState.h"

#include "Domain/PlaybackSnapshot.h"

namespace larkmoor {

LarkmoorMarkState markState(const PlaybackSnapshot& snapshot) {
    using enum LarkmoorMarkState;
    if (snapshot.connection.is<ConnectionState::Failed>()) {
        return issue;
    }
    if (snapshot.route.is<RouteState::Switching>()) {
        return connecting;
    }
    if (snapshot.route.is<RouteState::Failed>()) {
        return issue;
    }
    // A route that waits for its AirPlay code counts as connecting while pairing runs for that
    // very route; without such a pairing it is an issue.
    if (const auto* lost = snapshot.route.as<RouteState::Unavailable>()) {
        const auto& pairing = snapshot.pairing;
        const bool isBeingPaired = lost->reason == RouteUnavailableReason::airPlayPairingRequired && pairing &&
                                   pairing->route == lost->route && pairing->isInProgress();
        return isBeingPaired ? connecting : issue;
    }
    if (snapshot.connection.is<ConnectionState::Reconnecting, ConnectionState::Authenticating>()) {
        return connecting;
    }
    if (snapshot.isAudiblyPlaying()) {
        return playing;
    }
    return snapshot.connection.isUsable() ? connected : idle;
}

} // namespace larkmoor
