/*
 * Builds the fixed inputs that popover and settings tests start from. The popover variants are
 * layered: pairing() starts from unavailable(), which like firstRun() starts from playing(), so a
 * change to playing() reaches all of them. Results are returned by value, so a test can alter its
 * own inputs without disturbing another's. events() and rooms() generate lists of a requested
 * length instead.
 */
#include "MenuBarUI/Samples.h"

namespace larkmoor::Samples {

PopoverInputs playing() {
    return {
        .snapshot = {.connection = ConnectionState::Active{},
                     .transport = TransportState::playing,
                     .track = TrackMetadata{"id", "Harbour Lights", {"Marit Oyelaran"}, "Low Tide", 240s, std::nullopt},
                     .position = 83s,
                     .route = RouteState::Ready{kitchen},
                     .volume = 0.62F},
        .deviceName = "Larkmoor",
        .outputs = {speakers, dac},
        .receivers = {kitchen, livingRoom},
        .systemDefaultName = speakers.name,
        .hasSpotifySession = true,
    };
}

PopoverInputs unavailable(RouteUnavailableReason reason) {
    PopoverInputs inputs = playing();
    inputs.snapshot.transport = TransportState::paused;
    // Only the transport and the route differ from playing(); the track and its position stay, as
    // for a song interrupted midway.
    inputs.snapshot.route = RouteState::Unavailable{kitchen, reason};
    return inputs;
}

PopoverInputs pairing(AirPlayPairing::Phase phase, bool previousCodeWasWrong) {
    PopoverInputs inputs = unavailable(RouteUnavailableReason::airPlayPairingRequired);
    inputs.snapshot.pairing = AirPlayPairing{kitchen, phase, previousCodeWasWrong};
    return inputs;
}

PopoverInputs firstRun() {
    PopoverInputs inputs = playing();
    // Replaces the whole snapshot, so connection, track, route and volume fall back to their
    // defaults. The outputs, the receivers and the device name from playing() remain.
    inputs.snapshot = {};
    inputs.needsOnboarding = true;
    inputs.hasSpotifySession = false;
    return inputs;
}

SettingsInputs settings() {
    // Tests rely on positions and values here: one overwrites rows[1], and others expect
    // "Larkmoor" as the shown device name.
    return {
        .settings = {.preferredOutputName = kitchen.name,
                     .hasStoredCredentials = true,
                     .accountSummary = "Ready · visible in Spotify as Larkmoor"},
        .diagnostics = {.rows = {{"version", "1.4 (27)"},
                                 {"audio engine", "running · 1840 ms buffered", true},
                                 {"corvane", "connected", true},
                                 {"stream", "pcm s16le · 44.1 kHz · 2 ch"},
                                 {"route", "airplay · Kitchen", true},
                                 {"buffer", "1 underruns · 0 overruns", false, true},
                                 {"pacing", "discarding to AirPlay · 88200 frames", true},
                                 {"reliability", "no losses", true},
                                 {"volume keys", "off"}}},
        .updates = {.runningVersion = "1.4", .automaticChecksEnabled = true},
        .product = {"1.4 (27)", QUrl("https://larkmoor.example/about"), "support@larkmoor.example"},
        .outputs = {speakers, dac},
        .receivers = {kitchen, livingRoom},
        .currentRoute = kitchen,
    };
}

// events(2) gives number 2 at 19:05:09 with RouteRecovered, then number 1 at 19:04:09 with Slept.
// A count of 0 gives an empty list; a negative one must not be passed, because reserve() takes an
// unsigned size.
std::vector<DiagnosticEvent> events(int count) {
    using Detail = DiagnosticEvent::Detail;
    const Detail details[] = {Detail::RouteRecovered{kitchen.name}, Detail::Slept{},
                              Detail::RouteFailed{kitchen.name, AudioRouteError::RoutingVerificationFailed{}}};
    // A fixed time, since tests compare the formatted text literally.
    const QDateTime newest(QDate(2026, 3, 14), QTime(19, 5, 9));
    std::vector<DiagnosticEvent> list;
    list.reserve(count);
    for (int age = 0; age < count; ++age) {
        list.push_back({count - age, newest.addSecs(-60 * age), details[age % 3]});
    }
    return list;
}

std::vector<AirPlayReceiver> rooms(int count) {
    std::vector<AirPlayReceiver> list;
    // Numbering starts at 1: rooms(2) gives room1 and room2, named "Room 1" and "Room 2".
    for (int number = 1; number <= count; ++number) {
        list.push_back({.serviceName = QString("room%1").arg(number), .name = QString("Room %1").arg(number)});
    }
    return list;
}

} // namespace larkmoor::Samples
