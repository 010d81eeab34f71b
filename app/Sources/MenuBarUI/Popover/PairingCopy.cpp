/*
 * Words the texts for pairing with an AirPlay receiver. The title and the message follow the phase
 * of the pairing; a failed phase is passed on to failure, which lets explain word the cause and
 * adds the closing sentence from OutputSection. Nothing is kept between calls, so the same
 * arguments give the same text.
 */
#include "MenuBarUI/Popover/PairingCopy.h"

#include "MenuBarUI/Popover/OutputSection.h"

namespace larkmoor::PairingCopy {

namespace {

using Phase = AirPlayPairing::Phase;

// Gives the cause and, where there is one, the way out, but not the closing assurance, which
// failure adds.
QString explain(AirPlayPairingFailure cause, const QString& name, const Directions& directions) {
    switch (cause) {
    case AirPlayPairingFailure::wrongCode: return "That code didn't match the one on " + name + ".";
    case AirPlayPairingFailure::busy: return name + " is pairing with another device right now. Try again in a moment.";
    case AirPlayPairingFailure::tooManyAttempts:
        return name + " has turned down too many codes and is making devices wait. Try again in a few minutes.";
    case AirPlayPairingFailure::unavailable:
        return name + " isn't letting new devices pair. On an Apple TV, set Settings ▸ AirPlay and HomeKit ▸ Allow "
                      "Access to Everyone or Anyone on the Same Network, then try again.";
    case AirPlayPairingFailure::expired: return "The code on " + name + " timed out.";
    case AirPlayPairingFailure::keyring: return directions.keyringFailed.arg(name);
    // Leaves the switch for the general text below it. With no default label, a compiler can warn
    // about a cause that has no case here.
    case AirPlayPairingFailure::failed: break;
    }
    return "Larkmoor couldn't reach " + name + " to pair with it. " + directions.receiverUnreachable;
}

} // namespace

QString invitation(const OutputRoute& route, const Directions& directions) {
    return OutputSection::message(route, RouteUnavailableReason::airPlayPairingRequired, std::nullopt, directions);
}

QString failure(AirPlayPairingFailure cause, const OutputRoute& route, const Directions& directions) {
    return OutputSection::sentences(
        {explain(cause, route.displayName(), directions), OutputSection::pausedSentence(directions)});
}

QString retryTitle(AirPlayPairingFailure cause) {
    // In both cases the code that was on show is of no more use. For the other causes, such as
    // busy, the button promises no code.
    const bool needsNewCode = cause == AirPlayPairingFailure::wrongCode || cause == AirPlayPairingFailure::expired;
    return needsNewCode ? "Show a New Code" : "Try Again";
}

QString title(const Phase& phase, const OutputRoute& route) {
    if (phase.is<Phase::Failed>()) {
        return "Pairing didn't finish";
    }
    // Verifying shares its title with AwaitingCode, so the heading stays put while a code is
    // checked.
    return (phase.is<Phase::RequestingCode>() ? "Pairing with " : "Enter the code on ") + route.displayName();
}

QString message(const AirPlayPairing& pairing, const OutputRoute& route, const Directions& directions) {
    const QString name = route.displayName();
    // Colours both the request and the prompt, so the user learns why a code must be typed again.
    const bool wasWrong = pairing.previousCodeWasWrong;
    return pairing.phase.match(
        [&](Phase::RequestingCode) {
            return wasWrong ? "That code didn't match. Asking " + name + " for a new one…"
                            : "Asking " + name + " to show a code…";
        },
        [&](Phase::AwaitingCode) {
            return wasWrong ? "That code didn't match. " + name + " is showing a new one."
                            : "Type the code " + name +
                                  " is showing. Larkmoor asks only once — after this it connects on its own.";
        },
        [](Phase::Verifying) { return QString("Checking the code…"); },
        [&](Phase::Failed failed) { return failure(failed.failure, route, directions); });
}

} // namespace larkmoor::PairingCopy
