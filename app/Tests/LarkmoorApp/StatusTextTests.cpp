/*
 * Pins the wording that users read about the state of the engine, the route, the account and the
 * output, with its marks for health and trouble. The first group fills a DiagnosticsReadings step
 * by step and reads single rows back through row(), so later expectations build on the fields set
 * before. The LinuxTexts group passes the Linux directions to several text builders and checks
 * that they speak of this computer. The last test covers the account line alone.
 */
#include "LarkmoorApp/DiagnosticsRows.h"
#include "LarkmoorApp/Summaries.h"
#include "MenuBarUI/Popover/OutputSection.h"
#include "MenuBarUI/Popover/PopoverContent.h"
#include "MenuBarUI/Settings/SettingsContent.h"
#include "Platform/Linux/LinuxDirections.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

namespace larkmoor {
namespace {

// The "%1" in the name must come out unchanged. A text that inserted the name and then filled in
// another argument with QString::arg would replace it.
const AirPlayReceiver kitchen{.serviceName = "kitchen", .name = "Kitchen %1"};

/// The row's value, after "+" when it is healthy and "!" when it is a problem.
std::string row(const DiagnosticsReadings& readings, const QString& label) {
    const auto rows = diagnosticsRows(readings);
    // The label is turned into an index. An unknown label gives one past the last row, which is
    // out of range for at().
    const auto& found = rows.at(std::ranges::find(rows, label, &DiagnosticsSnapshot::Row::label) - rows.begin());
    return std::string(found.isHealthy ? "+" : "") + (found.isProblem ? "!" : "") + found.value.toStdString();
}

TEST(DiagnosticsRows, ThePipelineOutranksWhatTheEngineAnnounced) {
    // Empty readings come first: neither a pipeline nor an announced format, so the rows carry no
    // mark.
    DiagnosticsReadings readings;
    EXPECT_EQ(row(readings, "audio engine"), "idle");
    EXPECT_EQ(row(readings, "stream"), "no format announced");

    // Without a pipeline the stream row falls back on the format that the engine announced.
    readings.snapshot.audioFormat = {AudioStreamFormat::SampleFormat::float32Interleaved, 48'000, 1};
    EXPECT_EQ(row(readings, "stream"), "pcm f32le · 48.0 kHz · 1 ch");
    // The pipeline's own format now wins over the announced one, which is still set. The buffer
    // text follows from the rate: 22,050 frames at 44,100 a second are 500 ms.
    readings.pipeline = {.format = AudioStreamFormat::castoraDefault, .bufferedFrames = 22'050, .underrunCount = 1};
    EXPECT_EQ(row(readings, "stream"), "pcm s16le · 44.1 kHz · 2 ch");
    EXPECT_EQ(row(readings, "audio engine"), "+running · 500 ms buffered");
    EXPECT_EQ(row(readings, "buffer"), "!1 underruns · 0 overruns");
    // Failure outranks the running text, although the format and the buffered frames are still
    // there.
    readings.pipeline.rendererFailed = true;
    EXPECT_EQ(row(readings, "audio engine"), "!failed");
}

TEST(DiagnosticsRows, FollowAReceiverFromSelectionToLoss) {
    // Discarding frames is a problem while no route is selected, but healthy once the route leads
    // to AirPlay, as the same count shows further down.
    DiagnosticsReadings readings{.pipeline = {.discardedFrames = 70'000, .isDiscarding = true}};
    PlaybackSnapshot& snapshot = readings.snapshot;
    EXPECT_EQ(row(readings, "route"), "none selected");
    EXPECT_EQ(row(readings, "pacing"), "!discarding with no network output · 70000 frames");
    EXPECT_EQ(row(readings, "reliability"), "+no losses");

    // The empty first value means that there was no output before, so the text names just the
    // target.
    snapshot.route = RouteState::Switching{{}, kitchen};
    EXPECT_EQ(row(readings, "route"), "switching → Kitchen %1");
    EXPECT_EQ(row(readings, "pacing"), "+discarding to AirPlay · 70000 frames");
    snapshot.route = RouteState::Standby{kitchen};
    EXPECT_EQ(row(readings, "route"), "+airplay · Kitchen %1 · standby");

    snapshot.route = RouteState::Unavailable{kitchen, RouteUnavailableReason::airPlayPairingRequired};
    // Recovery and pairing each add a part to the row: attempt 2 of 5 becomes "retry 2/5", and a
    // pairing that waits for its code becomes "code on screen".
    snapshot.recovery = {kitchen, 2, 5};
    snapshot.pairing = {kitchen, AirPlayPairing::Phase::AwaitingCode{}};
    EXPECT_EQ(row(readings, "route"), "!Kitchen %1 · unavailable · retry 2/5 · code on screen");
    // The pairing is cleared as well, or its part would still follow the text about giving up.
    snapshot.recovery = {kitchen, 5, 5, RouteRecovery::Phase::gaveUp};
    snapshot.pairing.reset();
    EXPECT_EQ(row(readings, "route"), "!Kitchen %1 · unavailable · gave up after 5");
    // One abandoned loss is enough to mark the row as a problem; with no losses counted it was
    // healthy.
    readings.reliability = {.abandoned = 1, .standbys = 3};
    EXPECT_EQ(row(readings, "reliability"), "!0 recovered · 1 abandoned · 3 standbys");
}

TEST(DiagnosticsRows, VolumeKeysAreAProblemOnlyWhenSeenAndNeverClaimed) {
    // Armed without a press proves nothing either way, so the row has neither mark.
    DiagnosticsReadings readings{.shortcut = VolumeKeyShortcutState::armed, .modifierSymbols = "Ctrl"};
    EXPECT_EQ(row(readings, "volume keys"), "Ctrl · armed · no press seen");
    readings.keyActivity = {.seen = 2};
    EXPECT_EQ(row(readings, "volume keys"), "!Ctrl · 0/2 claimed");
    // One claimed press out of three is enough to turn the problem into a healthy row.
    readings.keyActivity = {.seen = 3, .claimed = 1, .lastPress = "mute"};
    EXPECT_EQ(row(readings, "volume keys"), "+Ctrl · 1/3 claimed · last mute");
}

TEST(LinuxTexts, BlameThisComputerAndNotAnotherSystem) {
    const Directions directions = linuxDirections();
    const QString refused = "This computer's firewall or security policy is not letting Larkmoor reach Kitchen %1 on "
                            "this network.";
    const QString missing = "The playback engine is missing from the folder that Larkmoor runs from.";
    // The same two errors go through each builder below, so that a row, an event and a summary all
    // give the cause in the same words.
    const AudioRouteError denied = AudioRouteError::LocalNetworkDenied{kitchen.name};
    const CorvaneError gone = CorvaneError::HelperMissing{};

    EXPECT_EQ(denied.description(directions.causes), refused);
    EXPECT_EQ(gone.description(directions.causes), missing);
    EXPECT_EQ(DiagnosticEvent({.detail = DiagnosticEvent::Detail::EngineFailed{gone}}).summary(directions.causes),
              missing);
    EXPECT_EQ(accountSummary(ConnectionState::Failed{gone}, false, {}, directions.causes), missing);
    DiagnosticsReadings readings{.causes = directions.causes};
    readings.snapshot.connection = ConnectionState::Failed{gone};
    readings.snapshot.route = RouteState::Failed{kitchen, denied};
    EXPECT_EQ(row(readings, "corvane"), "!" + missing.toStdString());
    EXPECT_EQ(row(readings, "route"), "!Kitchen %1 · " + refused.toStdString());
    // Compares just the opening: the name, the shared sentence and the start of what follows it.
    EXPECT_TRUE(OutputSection::message(RouteState::Failed{kitchen, denied}, std::nullopt, directions)
                    .startsWith("Kitchen %1: " + refused + " Playback is paused"));
    EXPECT_EQ(OutputSection::message(kitchen, RouteUnavailableReason::localNetworkDenied, std::nullopt, directions),
              "Kitchen %1 is fine — this computer's firewall or security policy is not letting Larkmoor reach devices "
              "on this network. Let Larkmoor through this computer's firewall, then try again. Playback is paused — "
              "Larkmoor did not switch to this computer's speakers.");
}

// Gathers the texts of many views and messages into one list and then searches it, so a new view
// or message is covered once it is added here.
TEST(LinuxTexts, PlaceLarkmoorOnThisComputer) {
    const Directions directions = linuxDirections();
    QStringList texts;
    const auto add = [&](const QVariantMap& content) {
        for (const QVariant& value : content) {
            // Takes the strings at the top level of the content; numbers, flags and nested lists
            // or maps are passed over.
            if (value.typeId() == QMetaType::QString) {
                texts.append(value.toString());
            }
        }
    };
    PopoverInputs inputs{.deviceName = "Larkmoor"};
    // Runs the idle and onboarding content both signed out and signed in, since the wording may
    // depend on the session.
    for (const bool signedIn : {false, true}) {
        inputs.hasSpotifySession = signedIn;
        add(PopoverContent::idle(inputs, directions));
        for (const auto step : {OnboardingStep::welcome, OnboardingStep::chooseOutput, OnboardingStep::ready}) {
            add(PopoverContent::onboarding(step, inputs, directions));
        }
    }
    add(PopoverContent::picker(inputs, directions));
    // The picker is read once without and once with the name of the system's default output.
    inputs.systemDefaultName = "Speakers";
    add(PopoverContent::picker(inputs, directions));
    using enum RouteUnavailableReason;
    // The reasons are listed by hand, so a new one is checked only after it has been added here.
    for (const auto reason : {deviceDisappeared, rendererFailed, noSelection, airPlayUnreachable, airPlayClockPortsBusy,
                              airPlayClockPortsDenied, localNetworkDenied, airPlayPairingRequired,
                              airPlayAccessRestricted, airPlayOtherPort, airPlayRefusedToStart}) {
        texts.append(OutputSection::message(kitchen, reason, std::nullopt, directions));
        texts.append(DiagnosticEvent({.detail = DiagnosticEvent::Detail::RouteUnavailable{"Kitchen", reason}})
                         .summary(directions.causes));
    }
    texts.append(DiagnosticEvent({.detail = DiagnosticEvent::Detail::Paired{"Kitchen"}}).summary(directions.causes));
    add(SettingsContent::output({}, {}, directions));
    add(SettingsContent::spotify({}, directions));

    // The word boundaries let words such as "Machine" pass, while "macOS" is found anywhere in a
    // text.
    EXPECT_THAT(texts.filter(QRegularExpression(R"(\bMac\b|macOS)")), testing::IsEmpty());
    // Guards the check above, which an empty list would also pass. The search is case-sensitive,
    // so "This computer" at the start of a sentence does not count towards the six.
    EXPECT_THAT(texts.filter(QRegularExpression("this computer")), testing::SizeIs(testing::Ge(6)));
}

TEST(AccountSummary, CountsAttemptsFromOneAndTellsOfCredentialsLeftBehind) {
    // Attempt 0 shows no number; counting becomes visible from 1.
    EXPECT_EQ(accountSummary(ConnectionState::Reconnecting{0}, true, {}, {}), "Reconnecting…");
    EXPECT_EQ(accountSummary(ConnectionState::Reconnecting{1}, true, {}, {}), "Reconnecting (1)…");
    // The flag tells whether credentials are stored; it alone separates these two signed-out
    // texts.
    EXPECT_EQ(accountSummary(ConnectionState::SignedOut{}, true, {}, {}), "Signed out · credentials still stored");
    EXPECT_EQ(accountSummary(ConnectionState::SignedOut{}, false, {}, {}), "Not signed in");
}

} // namespace
} // namespace larkmoor
