/*
 * Composes the sentences that explain why an output does not play, how recovery is going and which
 * group members are absent. A reason gives a tail to follow the output's name, with optional
 * advice; the pieces are gathered as optional strings and joined by one helper that skips the
 * absent ones. A message about a lost output runs in a fixed order: what is wrong, progress,
 * advice, and a closing sentence from Directions.
 */
#include "MenuBarUI/Popover/OutputSection.h"

namespace larkmoor::OutputSection {

namespace {

struct Explanation {
    /// Follows the route's name.
    QString tail;
    std::optional<QString> advice = std::nullopt;
};

std::optional<Explanation> explain(RouteUnavailableReason reason, const Directions& directions) {
    using enum RouteUnavailableReason;
    switch (reason) {
    case deviceDisappeared: return Explanation{" is no longer available."};
    case rendererFailed: return Explanation{" stopped accepting audio."};
    case airPlayUnreachable: return Explanation{" could not be reached.", directions.receiverUnreachable};
    // This tail comes whole from Directions and is joined to the name as it stands, so it must
    // bring its own leading space.
    case airPlayClockPortsBusy: return Explanation{directions.clockPortsBusy, directions.clockPortsBusyAdvice};
    case airPlayClockPortsDenied:
        return Explanation{" is fine — Larkmoor is not yet allowed to use the audio clock AirPlay needs.",
                           directions.clockPortsDenied};
    case localNetworkDenied:
        return Explanation{" is fine — " + directions.receiversRefused, directions.localNetworkDenied};
    case airPlayPairingRequired:
        return Explanation{
            " is fine — it asks for a code the first time Larkmoor connects, and shows the code on its own screen."};
    case airPlayAccessRestricted:
        return Explanation{
            " is fine — its Home lets only the people who share it play to its speakers.",
            "In the Home app, choose Home Settings ▸ Speakers & TV ▸ Anyone On the Same Network, then try again."};
    case airPlayOtherPort:
        return Explanation{" cannot be used — it does not take AirPlay on port 7000, the only port Larkmoor plays to.",
                           "If it can be set to use port 7000, do that, then try again."};
    case airPlayRefusedToStart: return Explanation{" refused to start playing."};
    // There is nothing to explain here; message() turns the empty result into a request to choose
    // an output.
    case noSelection: break;
    }
    return std::nullopt;
}

} // namespace

// Entries are skipped when they are nullopt, not when their text is empty: an empty string between
// two others would leave a doubled space.
QString sentences(std::initializer_list<std::optional<QString>> entries) {
    QStringList present;
    for (const auto& entry : entries) {
        if (entry) {
            present.append(*entry);
        }
    }
    return present.join(' ');
}

QString pausedSentence(const Directions& directions) {
    return directions.notSwitchedToSpeakers;
}

std::optional<QString> progress(const std::optional<RouteRecovery>& recovery, const OutputRoute& route) {
    if (!recovery || recovery->route != route) {
        return std::nullopt;
    }
    // On attempt 2 of 5 this gives "Trying again (2 of 5)."; afterwards the maximum is reported as
    // the number of tries.
    return recovery->isTrying() ? QString("Trying again (%1 of %2).").arg(recovery->attempt).arg(recovery->maxAttempts)
                                : QString("Larkmoor tried %1 times and has stopped.").arg(recovery->maxAttempts);
}

QString listed(const QStringList& names) {
    // One name stands alone and none gives an empty string, which also keeps last() off an empty
    // list. Three give "A, B and C".
    return names.size() < 2 ? names.join("") : names.first(names.size() - 1).join(", ") + " and " + names.last();
}

QString message(const OutputRoute& route, RouteUnavailableReason reason, const std::optional<RouteRecovery>& recovery,
                const Directions& directions, const AbsentMembers& group) {
    const auto explanation = explain(reason, directions);
    if (!explanation) {
        return "No output is selected, so there is nowhere to play. Choose one to start.";
    }
    const QStringList& missing = group.missing;
    QString subject = route.displayName();
    // The missing members take the blame: Den missing from Kitchen's group gives "Den, which plays
    // with Kitchen, could not be reached." The comma that ends the subject closes that clause.
    if (reason == RouteUnavailableReason::airPlayUnreachable && !missing.isEmpty()) {
        subject = QString("%1, which %2 with %3,")
                      .arg(listed(missing), missing.size() == 1 ? "plays" : "play", route.displayName());
    } else if (reason == RouteUnavailableReason::airPlayUnreachable && !group.members.isEmpty()) {
        // The group has members but none is listed as missing, so the message leaves open which of
        // them could not be reached.
        subject += " or a receiver that plays with it";
    }
    return sentences(
        {subject + explanation->tail, progress(recovery, route), explanation->advice, pausedSentence(directions)});
}

// The three groups are worded separately and come out in the order missing, refused, left out;
// with none of them the text is empty.
QString absence(const OutputRoute& route, const AbsentMembers& absent) {
    std::optional<QString> missing;
    if (!absent.missing.isEmpty()) {
        missing = absent.missing.size() == 1
                      ? QString("%1 is missing; it plays again once it is back.").arg(absent.missing.first())
                      : QString("%1 are missing; they play again once they are back.").arg(listed(absent.missing));
    }
    // They answer, so they are not missing; they are not asked again while they stay listed.
    std::optional<QString> refused;
    if (!absent.refused.isEmpty()) {
        refused = QString("%1 refused to start playing; %2 plays on without %3.")
                      .arg(listed(absent.refused), route.displayName(), absent.refused.size() == 1 ? "it" : "them");
    }
    std::optional<QString> leftOut;
    if (!absent.leftOut.isEmpty()) {
        leftOut = QString("%1 %2 left out: Larkmoor plays to %3 and at most %4 of its receivers.")
                      .arg(listed(absent.leftOut), absent.leftOut.size() == 1 ? "is" : "are", route.displayName())
                      .arg(AirPlayReceiver::memberLimit);
    }
    return missing || refused || leftOut ? sentences({missing, refused, leftOut}) : QString();
}

// A failure brings its own error text, so the name is followed by a colon and that description,
// and no advice is added.
QString message(const RouteState::Failed& failed, const std::optional<RouteRecovery>& recovery,
                const Directions& directions) {
    return sentences({failed.route.displayName() + ": " + failed.error.description(directions.causes),
                      progress(recovery, failed.route), pausedSentence(directions)});
}

} // namespace larkmoor::OutputSection
