/*
 * Puts recorded events into words and keeps the log's bounded history. `summary` picks the wording
 * by the case held in `detail`, taking platform-dependent phrases from the `SystemCauses` passed
 * in, so an event stores facts and not finished text. The `text` helpers word the two plain enums,
 * while errors describe themselves. `record` numbers each event as it is stored.
 */
#include "Domain/DiagnosticEvent.h"

namespace larkmoor {

namespace {

// Returns a fragment meant to follow "route: ", hence the lower case and the missing full stop.
QString text(RouteUnavailableReason reason, const SystemCauses& causes) {
    using enum RouteUnavailableReason;
    switch (reason) {
    case deviceDisappeared: return "disappeared";
    case rendererFailed: return "the renderer failed";
    case noSelection: return "nothing selected";
    case airPlayUnreachable: return "unreachable";
    case airPlayClockPortsBusy: return "clock ports held on " + causes.thisComputer;
    case airPlayClockPortsDenied: return "clock ports denied to Larkmoor";
    case localNetworkDenied: return "local network access denied to Larkmoor";
    case airPlayPairingRequired: return "asks for a pairing code";
    case airPlayAccessRestricted: return "refused by its Home's Speakers & TV setting";
    case airPlayOtherPort: return "takes AirPlay on another port than 7000";
    case airPlayRefusedToStart: return "refused to start playing";
    }
    // Reaching this is undefined behaviour, so a new enumerator needs its own case above.
    std::unreachable();
}

QString text(AirPlayPairingFailure failure) {
    using enum AirPlayPairingFailure;
    switch (failure) {
    case wrongCode: return "wrong code";
    case busy: return "the receiver was pairing with another device";
    case tooManyAttempts: return "too many attempts";
    case unavailable: return "the receiver is not accepting new devices";
    case expired: return "the code timed out";
    case failed: return "the receiver could not be reached";
    case keyring: return "this computer could not keep the pairing";
    }
    std::unreachable();
}

} // namespace

// For a route named Kitchen with `airPlayClockPortsBusy`, the result is "Kitchen: clock ports held
// on " followed by `causes.thisComputer`.
QString DiagnosticEvent::summary(const SystemCauses& causes) const {
    return detail.match(
        [&](const Detail::RouteFailed& event) { return event.route + ": " + event.reason.description(causes); },
        [](const Detail::RouteRecovered& event) { return event.route + ": recovered"; },
        [](const Detail::RouteAbandoned& event) { return event.route + ": gave up retrying"; },
        [&](const Detail::RouteUnavailable& event) { return event.route + ": " + text(event.reason, causes); },
        [&](const Detail::EngineFailed& event) { return event.error.description(causes); },
        [](Detail::Slept) { return QString("The machine slept"); },
        [](const Detail::ReleasedIdleReceiver& event) { return event.route + ": released while idle"; },
        [&](const Detail::Paired& event) { return event.route + ": paired with " + causes.thisComputer; },
        [](const Detail::PairingFailed& event) { return event.route + ": pairing stopped — " + text(event.reason); },
        [](Detail::DroppedFromSpotify) { return QString("Dropped out of Spotify's device list"); },
        [](Detail::BackInSpotify) { return QString("Back in Spotify's device list"); });
}

// `RouteUnavailable` and `PairingFailed` do not count as problems, though their summaries also
// tell of something that did not work.
bool DiagnosticEvent::isProblem() const {
    return detail.is<Detail::RouteFailed, Detail::RouteAbandoned, Detail::EngineFailed, Detail::DroppedFromSpotify>();
}

// Drops the oldest event before adding, so the size never passes `capacity`. Ids keep counting:
// after thirteen calls on a new log, ids 1 to 12 remain. The caller receives a copy, which later
// calls cannot invalidate.
DiagnosticEvent DiagnosticEventLog::record(DiagnosticEvent::Detail detail, QDateTime at) {
    if (storage_.size() == capacity) {
        storage_.erase(storage_.begin());
    }
    storage_.push_back({.id = nextID_++, .at = std::move(at), .detail = std::move(detail)});
    return storage_.back();
}

} // namespace larkmoor
