/*
 * Translates the engine's control messages into the events that the application hears. Each
 * message is logged first and then mapped: some become another event, some pass unchanged, and
 * some yield nothing. The supervisor calls `forwarded` for each message from its channel, and
 * sends on whatever comes back.
 */
#include "Corvane/EventForwarding.h"

#include "Diagnostics/Log.h"
#include "IPCProtocol/ControlDecoder.h"

namespace larkmoor {

namespace {

using Forwarded = std::optional<CorvaneEvent>;

// The last handler takes whatever has none of its own and logs nothing, so a new kind of message
// stays silent until it gets a handler here. For a pairing code only the fact that it is shown is
// logged, not the message's content.
void log(const ControlEvent& event) {
    event.match(
        [](const ControlEvent::EngineReady&) { qCInfo(Log::helperLifecycle, "helper ready"); },
        [](const ControlEvent::EngineError& error) {
            qCCritical(Log::helperLifecycle, "helper reported error '%s'", qUtf8Printable(error.code));
        },
        [](const ControlEvent::SpotifyConnected& connected) {
            qCInfo(Log::spotifySession, "connect receiver active as %s", qUtf8Printable(connected.deviceName));
        },
        [](ControlEvent::SpotifyRegistered registered) {
            qCInfo(Log::spotifySession, "listed in Spotify (active: %s)", registered.active ? "true" : "false");
        },
        [](ControlEvent::SpotifyUnregistered) {
            qCCritical(Log::spotifySession, "dropped out of Spotify's device list; the engine is reconnecting");
        },
        [](const ControlEvent::AuthRequired&) { qCInfo(Log::spotifySession, "authentication required"); },
        [](ControlEvent::SignInRequired) { qCInfo(Log::spotifySession, "waiting for the user to sign in"); },
        [](const ControlEvent::OutputChanged& output) {
            qCInfo(Log::routeAirPlay, "engine output now %s", qUtf8Printable(output.kind));
        },
        [](const ControlEvent::OutputFailed& output) {
            qCCritical(Log::routeAirPlay, "engine output %s failed: %s", qUtf8Printable(output.kind),
                       qUtf8Printable(output.reason));
        },
        [](const ControlEvent::PairingCodeShown&) { qCInfo(Log::routeAirPlay, "receiver is showing a pairing code"); },
        [](const ControlEvent::Paired&) { qCInfo(Log::routeAirPlay, "paired with the receiver"); },
        [](const ControlEvent::PairingFailed& pairing) {
            qCCritical(Log::routeAirPlay, "pairing failed: %s", qUtf8Printable(pairing.reason));
        },
        [](const auto&) {});
}

/// The engine reports a refused login as an error that answers no command.
Forwarded loginFailure(const ControlEvent::EngineError& error) {
    const CorvaneError failure = ControlDecoder::engineError(error.code);
    // An error with a request ID answers a command, so even a refused login is dropped here if it
    // carries one. Errors of another kind yield nothing either, and show up in the log only.
    if (error.requestID || !failure.is<CorvaneError::PremiumRequired, CorvaneError::AuthenticationFailed>()) {
        return std::nullopt;
    }
    // This leaves the supervisor's run state alone, because its `forward` tests the control
    // message and not the event made from it.
    return CorvaneEvent::EngineFailed{failure};
}

} // namespace

Forwarded forwarded(const ControlEvent& event) {
    // Comes before the mapping, so that messages that yield nothing, such as `AuthRequired`, still
    // leave a trace.
    log(event);
    // The final handler relies on the message's type converting to a `CorvaneEvent`; a type that
    // does not needs a handler of its own.
    return event.match([](const ControlEvent::EngineReady&) -> Forwarded { return CorvaneEvent::EngineReady{}; },
                       [](const ControlEvent::EngineError& error) { return loginFailure(error); },
                       [](const ControlEvent::SpotifyConnected&) -> Forwarded { return CorvaneEvent::Connected{}; },
                       [](const ControlEvent::OutputChanged& output) -> Forwarded {
                           // Only the exact kind "airplay" counts as network; any other is
                           // reported as not network.
                           return CorvaneEvent::OutputActive{.isNetwork = output.kind == u"airplay",
                                                             .name = output.name};
                       },
                       [](const ControlEvent::OutputFailed& output) -> Forwarded {
                           // The kind of output is not passed on; it appears only in the log.
                           return CorvaneEvent::OutputLost{output.name, output.cause, output.reason};
                       },
                       [](const ControlEvent::CommandAcknowledged&) { return Forwarded(); },
                       [](const ControlEvent::AuthRequired&) { return Forwarded(); },
                       [](const ControlEvent::Unknown&) { return Forwarded(); },
                       [](const auto& unchanged) -> Forwarded { return unchanged; });
}

} // namespace larkmoor
