/*
 * Turns the popover's inputs into the output section's card and its badge. The state of the route
 * picks the card: switching, failed, unavailable, or the plain output card for the rest. The badge
 * is then chosen separately from the whole snapshot, so card and badge can speak of different
 * things. A route that waits for an AirPlay code gets its card from the pairing, which counts only
 * if it belongs to that route.
 */
#include "MenuBarUI/Popover/OutputCardContent.h"

#include "MenuBarUI/Popover/OutputOption.h"
#include "MenuBarUI/Popover/OutputSection.h"
#include "MenuBarUI/Popover/PairingCopy.h"

namespace larkmoor {

namespace {

// option is empty while no output is selected, and the card then invites the user to choose.
// Fields not named here keep their defaults, so the card offers neither retry nor pairing.
OutputCardContent outputCard(const PopoverInputs& inputs) {
    const auto option = OutputOption::current(inputs.snapshot.route, inputs.outputs, inputs.receivers);
    return {
        .card = "output",
        .title = option ? option->name : "No output selected",
        .detail = option ? option->subtitle : "Choose where Larkmoor plays",
        .note = option ? OutputSection::absence(option->route, inputs.snapshot.absentMembers) : QString(),
        .glyph = option ? option->glyph() : "speaker",
        .label = "Output: " + (option ? option->name : "none selected") + ". Choose an output.",
        .showsVolume = inputs.snapshot.route.isUsable(),
    };
}

OutputCardContent connectingCard(const OutputRoute& destination) {
    const bool isAirPlay = destination.isNetworkOutput();
    return {
        .card = "connecting",
        .title = destination.displayName(),
        .detail = isAirPlay ? "AirPlay 2 · handshake" : "Switching output",
        .glyph = isAirPlay ? "speaker" : "laptop",
        .label = "Connecting to " + destination.displayName(),
    };
}

OutputCardContent warningCard(const PlaybackSnapshot& snapshot, const QString& message, bool offersNetworkSettings) {
    const auto& recovery = snapshot.recovery;
    // Recovery of another route leaves the title at "Output unavailable".
    const bool isRecovering = recovery && recovery->isTrying() && recovery->route == snapshot.route.route();
    return {
        .card = "unavailable",
        .title = isRecovering ? "Reconnecting" : "Output unavailable",
        .detail = message,
        .offersRetry = true,
        .offersNetworkSettings = offersNetworkSettings,
    };
}

OutputCardContent pairingCard(const PlaybackSnapshot& snapshot, const Directions& directions) {
    const OutputRoute route = snapshot.route.route();
    const auto pairing = OutputCardContent::pairingShown(snapshot);
    // With no pairing for this route, the card offers to start one.
    if (!pairing) {
        return {.card = "unavailable",
                .title = "Output unavailable",
                .detail = PairingCopy::invitation(route, directions),
                .pairTitle = "Show Code"};
    }
    // Points into the local pairing. It is null in any other phase, which picks the code entry
    // card and leaves pairTitle empty.
    const auto* failed = pairing->phase.as<AirPlayPairing::Phase::Failed>();
    return {
        .card = failed ? "unavailable" : "codeEntry",
        .title = PairingCopy::title(pairing->phase, route),
        .detail = PairingCopy::message(*pairing, route, directions),
        .pairTitle = failed ? PairingCopy::retryTitle(failed->failure) : QString(),
    };
}

OutputCardContent cardFor(const PopoverInputs& inputs, const Directions& directions) {
    const PlaybackSnapshot& snapshot = inputs.snapshot;
    if (const auto* switching = snapshot.route.as<RouteState::Switching>()) {
        return connectingCard(switching->to);
    }
    if (const auto* failed = snapshot.route.as<RouteState::Failed>()) {
        return warningCard(snapshot, OutputSection::message(*failed, snapshot.recovery, directions), false);
    }
    if (const auto* lost = snapshot.route.as<RouteState::Unavailable>()) {
        if (lost->reason == RouteUnavailableReason::airPlayPairingRequired) {
            return pairingCard(snapshot, directions);
        }
        // Members are blamed only while their leader can be seen.
        const auto* receiver = lost->route.as<AirPlayReceiver>();
        // A local device gives a null receiver and so gets an empty group.
        const bool isLeaderListed = receiver && std::ranges::count(inputs.receivers, *receiver) > 0;
        const AbsentMembers group = isLeaderListed ? snapshot.absentMembers : AbsentMembers();
        return warningCard(snapshot,
                           OutputSection::message(lost->route, lost->reason, snapshot.recovery, directions, group),
                           lost->reason == RouteUnavailableReason::localNetworkDenied);
    }
    return outputCard(inputs);
}

} // namespace

OutputCardContent OutputCardContent::of(const PopoverInputs& inputs, const Directions& directions) {
    const PlaybackSnapshot& snapshot = inputs.snapshot;
    OutputCardContent content = cardFor(inputs, directions);
    // The first match wins. Pairing and recovery are not compared with the route here, unlike in
    // the cards, so a pairing of another receiver still shows its badge. Standby alone is marked
    // quiet, and with no match the badge stays empty.
    if (snapshot.route.is<RouteState::Switching>()) {
        content.badge = "Connecting…";
    } else if (snapshot.pairing && snapshot.pairing->isInProgress()) {
        content.badge = "Pairing…";
    } else if (snapshot.recovery && snapshot.recovery->isTrying()) {
        content.badge = "Reconnecting…";
    } else if (snapshot.route.isStandby()) {
        content.badge = "Standby";
        content.isBadgeQuiet = true;
    }
    return content;
}

std::optional<AirPlayPairing> OutputCardContent::pairingShown(const PlaybackSnapshot& snapshot) {
    const auto* lost = snapshot.route.as<RouteState::Unavailable>();
    // The phase is not checked, so a failed pairing is returned too; pairingCard needs it to
    // explain the failure.
    const bool waitsForIt = lost && lost->reason == RouteUnavailableReason::airPlayPairingRequired &&
                            snapshot.pairing && snapshot.pairing->route == lost->route;
    return waitsForIt ? snapshot.pairing : std::nullopt;
}

} // namespace larkmoor
