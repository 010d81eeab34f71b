/*
 * Turns each error type into a sentence for display. Every `description` matches on the case held
 * and fills in its fields where the wording has room for them. Causes that differ by platform come
 * from the `SystemCauses` argument; the pipeline and credential errors need none and so take no
 * argument.
 */
#include "Domain/Errors.h"

namespace larkmoor {

// Only `HelperMissing` draws on `causes`; the other cases have fixed wording.
QString CorvaneError::description(const SystemCauses& causes) const {
    return match([&](HelperMissing) { return causes.engineMissing; },
                 [](HelperTerminated error) {
                     return QString("The playback engine stopped unexpectedly (status %1).").arg(error.code);
                 },
                 [](HelperRestartBudgetExhausted error) {
                     return QString("The playback engine failed to start after %1 attempts.").arg(error.attempts);
                 },
                 [](ControlChannelUnavailable) { return QString("Lost the connection to the playback engine."); },
                 [](ProtocolVersionUnsupported error) {
                     // Each `arg` fills the lowest-numbered marker left, so the order of the calls
                     // matters: received 3 and supported 2 give "speaks protocol v3; this app
                     // supports v2".
                     return QString("The playback engine speaks protocol v%1; this app supports v%2.")
                         .arg(error.received)
                         .arg(error.supported);
                 },
                 [](MalformedControlMessage) { return QString("The playback engine sent an unreadable message."); },
                 [](AuthenticationFailed) { return QString("Could not sign in to Spotify."); },
                 [](PremiumRequired) { return QString("Spotify Premium is required for playback."); },
                 [](NetworkUnavailable) { return QString("Could not reach Spotify."); });
}

// The device's uid and the expected and actual outputs are left out of the text, so a caller that
// needs them must read them from the case itself.
QString AudioRouteError::description(const SystemCauses& causes) const {
    return match(
        [](const DeviceNotFound&) { return QString("The selected output device is no longer available."); },
        [](RendererFailed) { return QString("Audio playback failed on the selected output."); },
        [](NoDeviceSelected) { return QString("No output device is selected."); },
        [](const RoutingVerificationFailed&) { return QString("Audio is not playing through the selected output."); },
        [](const AirPlayUnreachable& error) { return QString("%1 could not be reached.").arg(error.name); },
        [&](const LocalNetworkDenied& error) { return causes.receiverRefused.arg(error.name); },
        [](const AirPlayOtherPort& error) {
            return QString("%1 takes AirPlay on port %2, and Larkmoor plays only to port 7000.")
                .arg(error.name)
                .arg(error.port);
        });
}

QString AudioPipelineError::description() const {
    // Being static, this can be used in the lambdas without a capture. Both framing errors share
    // it, so the declared size and the limit do not show.
    static constexpr auto malformed = "Received malformed audio data from the playback engine.";
    // Every branch yields a plain C string, and the conversion to `QString` happens once, on
    // return.
    return match([](InvalidFrameHeader) { return malformed; }, [](FrameTooLarge) { return malformed; },
                 [](const UnexpectedFormatChange&) { return "The audio format changed unexpectedly."; },
                 [](BufferUnderrun) { return "Audio buffer ran empty."; },
                 [](RendererUnavailable) { return "The audio renderer is not available."; });
}

QString CredentialStoreError::description() const {
    return match(
        [](NotFound) { return QString("No saved Spotify credentials."); },
        [](const WriteFailed& error) {
            // Passing both values to one `arg` call replaces them in a single pass, so a path that
            // itself contains "%2" is left as it is.
            return QString("Could not prepare %1 to keep the Spotify sign-in: %2.").arg(error.path, error.cause);
        },
        [](DeleteFailed) { return QString("Could not remove saved Spotify credentials."); },
        [](const InsecurePermissions&) { return QString("Saved credentials had unsafe file permissions."); });
}

} // namespace larkmoor
