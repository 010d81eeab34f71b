/*
 * Checks the values the popover displays without building a window. Each test makes inputs, often
 * by altering a ready-made sample, passes them to a static function of the content types and
 * compares the resulting texts, fractions or rows. The exact wording is part of the expectation,
 * so a changed phrase in the content code needs a change here too. Tests that alter one set of
 * inputs step by step depend on the order of their lines, because earlier changes stay in force.
 */
#include "MenuBarUI/Popover/OutputCardContent.h"
#include "MenuBarUI/Popover/OutputOption.h"
#include "MenuBarUI/Popover/PlaybackProgress.h"
#include "MenuBarUI/Popover/PopoverContent.h"
#include "MenuBarUI/Samples.h"
#include "Support/Printing.h"

namespace larkmoor {

namespace {

using testing::ElementsAre;
using Phase = AirPlayPairing::Phase;

// The leading space lets tests append this to an expected sentence. card() passes it in trimmed,
// so the space between the sentences has to come from the content code.
const QString paused = " Playback is paused — Larkmoor did not switch to the speakers.";

OutputCardContent card(const PopoverInputs& inputs) {
    return OutputCardContent::of(
        inputs, {.receiverUnreachable = "Check the network.", .notSwitchedToSpeakers = paused.trimmed()});
}

// Receivers come before local devices, whatever the order within each list. Case is ignored and
// digits compare as numbers, so "bedroom 2" precedes "Bedroom 10", which a plain character
// comparison would reverse. The twin shares its name with the DAC and differs by id, so only the
// row that the failed route points to may be marked lost.
TEST(OutputOption, ListsReceiversThenDevicesInNaturalOrder) {
    const auto receiver = [](const QString& name) { return AirPlayReceiver{.serviceName = name, .name = name}; };
    const LocalAudioDevice twin{"twin", Samples::dac.name, AudioTransport::hdmi, 2};
    QStringList rows;
    for (const auto& option : OutputOption::options(
             {Samples::dac, twin, Samples::speakers},
             {receiver("Kitchen"), receiver("Bedroom 10"), receiver("bedroom 2")}, RouteState::Failed{twin, {}})) {
        rows.append(option.id + " " + option.subtitle + (option.isAvailable ? "" : " (lost)"));
    }
    EXPECT_THAT(rows, ElementsAre("airplay:bedroom 2 AirPlay 2", "airplay:Bedroom 10 AirPlay 2",
                                  "airplay:Kitchen AirPlay 2", "local:speakers Built-in audio",
                                  "local:dac USB audio · 6 ch", "local:twin HDMI audio (lost)"));
}

// The route carries its own copy of the receiver. A listed receiver with the same serviceName
// supplies the newer name, here "Galley"; with empty lists the copy in the route still yields
// "Kitchen". A default route yields no option, even though a device is listed.
TEST(OutputOption, CurrentPrefersTheListedNameAndOutlivesTheList) {
    const RouteState standby = RouteState::Standby{Samples::kitchen};
    const AirPlayReceiver renamed{.serviceName = Samples::kitchen.serviceName, .name = "Galley"};
    EXPECT_EQ(OutputOption::current(standby, {}, {renamed})->name, "Galley");
    EXPECT_EQ(OutputOption::current(standby, {}, {})->name, "Kitchen");
    EXPECT_EQ(OutputOption::current(standby, {}, {})->subtitle, "AirPlay 2 · available to others");
    EXPECT_FALSE(OutputOption::current({}, {Samples::dac}, {}));
}

TEST(PlaybackProgress, StaysInsideTheTrack) {
    // Clock text drops fractions instead of rounding, so 59.9 s stays "0:59", and negative times
    // become "0:00". Hours appear only when needed: 3661 s is 1 h, 1 min and 1 s.
    for (const auto& [duration, text] :
         {std::pair<Duration, QString>{-3s, "0:00"}, {59'900ms, "0:59"}, {3599s, "59:59"}, {3661s, "1:01:01"}}) {
        EXPECT_EQ(TimeFormat::clock(duration), text);
    }
    // A zero duration must give 0 and not a division by zero, and a position past the end, 9 s of
    // 4 s, stops at 1.
    EXPECT_EQ(PlaybackProgress::fraction(5s, 0s), 0);
    EXPECT_EQ(PlaybackProgress::fraction(9s, 4s), 1);
    // Half of 3 ms is 1.5 ms, which rounds up to 2 ms; truncation would give 1 ms. A negative
    // fraction stops at the start of the track.
    EXPECT_EQ(PlaybackProgress::position(0.5, 3ms), 2ms);
    EXPECT_EQ(PlaybackProgress::position(-0.2, 4s), 0s);
}

TEST(PopoverContent, StatusLine) {
    const ConnectionState active = ConnectionState::Active{};
    // The rows also settle which state wins. A switching route outranks a failed connection, and a
    // failed route reads as paused even while the transport says playing. A reconnect count of 0
    // is left out of the text.
    const std::pair<PlaybackSnapshot, QString> cases[] = {
        {{}, "Not connected"},
        {{.connection = ConnectionState::Failed{}, .route = RouteState::Switching{}}, "Holding stream"},
        {{.connection = ConnectionState::Failed{CorvaneError::ControlChannelUnavailable{}}},
         "Lost the connection to the playback engine."},
        {{.connection = ConnectionState::Reconnecting{0}}, "Reconnecting…"},
        {{.connection = ConnectionState::Reconnecting{3}}, "Reconnecting (3)…"},
        {{.connection = ConnectionState::Ready{}}, "Ready · visible as Study"},
        {{.connection = active}, "Connected"},
        {{.connection = active, .transport = TransportState::paused}, "Connected · paused"},
        {{.connection = active, .transport = TransportState::playing, .route = RouteState::Failed{}},
         "Connected · paused"},
    };
    for (const auto& [snapshot, line] : cases) {
        EXPECT_EQ(PopoverContent::connectLine(snapshot, "Study", {}), line);
    }
}

TEST(PopoverContent, ALostOutputTakesTheAlbumsPlace) {
    // The route stays unavailable throughout. The notice replaces the album until the transport
    // reports playing, and without an album the separator has to go as well.
    PopoverInputs inputs = Samples::unavailable(RouteUnavailableReason::deviceDisappeared);
    const auto line = [&] { return PopoverContent::nowPlaying(inputs)["artistLine"].toString(); };
    EXPECT_EQ(line(), "Marit Oyelaran · Paused by Larkmoor");
    inputs.snapshot.transport = TransportState::playing;
    EXPECT_EQ(line(), "Marit Oyelaran · Low Tide");
    inputs.snapshot.track->album.reset();
    EXPECT_EQ(line(), "Marit Oyelaran");
}

TEST(OutputCardContent, TellsOfARecoveryOnlyForTheRouteShown) {
    PopoverInputs inputs = Samples::unavailable(RouteUnavailableReason::airPlayUnreachable);
    // The lambda captures the inputs by reference, so the route changes made between the calls
    // below apply to the next card.
    const auto texts = [&](const RouteRecovery& recovery) {
        inputs.snapshot.recovery = recovery;
        const auto content = card(inputs);
        return std::vector{content.badge, content.title, content.detail};
    };
    EXPECT_THAT(texts({Samples::kitchen, 2, 5}),
                ElementsAre("Reconnecting…", "Reconnecting",
                            "Kitchen could not be reached. Trying again (2 of 5). Check the network." + paused));
    // The recovery is for the DAC while the card shows Kitchen. The badge still reports it, but
    // the title and the detail must not credit Kitchen with those attempts.
    EXPECT_THAT(texts({Samples::dac, 2, 5}), ElementsAre("Reconnecting…", "Output unavailable",
                                                         "Kitchen could not be reached. Check the network." + paused));
    // Now the recovery and the route name the same device. Attempt 6 of 5 with gaveUp reads as
    // "tried 5 times": the text states the limit, not the attempt number.
    inputs.snapshot.route = RouteState::Failed{Samples::dac, AudioRouteError::RendererFailed{}};
    EXPECT_THAT(
        texts({Samples::dac, 6, 5, RouteRecovery::Phase::gaveUp}),
        ElementsAre(
            "", "Output unavailable",
            "Studio DAC: Audio playback failed on the selected output. Larkmoor tried 5 times and has stopped." +
                paused));
    // With no route there is nothing to reach again, so the text has neither an attempt count nor
    // the notice about pausing.
    inputs.snapshot.route = RouteState::Unavailable{{}, RouteUnavailableReason::noSelection};
    EXPECT_EQ(texts({{}, 1, 5})[2], "No output is selected, so there is nowhere to play. Choose one to start.");
}

TEST(OutputCardContent, NamesTheMembersOfAGroupThatDoNotPlay) {
    PopoverInputs inputs = Samples::playing();
    EXPECT_EQ(card(inputs).note, "");
    // The note follows the number of names: one takes "is" and "it", several take "are" and
    // "they", with "and" before the last name. Each kind of absence adds a sentence of its own.
    inputs.snapshot.absentMembers = {.missing = {"Right"}};
    EXPECT_EQ(card(inputs).note, "Right is missing; it plays again once it is back.");
    inputs.snapshot.absentMembers = {.missing = {"Left", "Rear", "Right"}, .leftOut = {"Room 9"}};
    EXPECT_EQ(card(inputs).note, "Left, Rear and Right are missing; they play again once they are back. Room 9 is "
                                 "left out: Larkmoor plays to Kitchen and at most 8 of its receivers.");
    // One that answers but would not start is not missing, and does not play again by coming back.
    inputs.snapshot.absentMembers = {.refused = {"Right"}};
    EXPECT_EQ(card(inputs).note, "Right refused to start playing; Kitchen plays on without it.");
    inputs.snapshot.absentMembers = {.missing = {"Rear"}, .refused = {"Left", "Right"}};
    EXPECT_EQ(card(inputs).note, "Rear is missing; it plays again once it is back. Left and Right refused to start "
                                 "playing; Kitchen plays on without them.");

    // While the group is lost, the members are to blame only if the leader can be seen.
    inputs.snapshot.route = RouteState::Unavailable{Samples::kitchen, RouteUnavailableReason::airPlayUnreachable};
    // No member is reported missing, so the text cannot say whether the leader or a member is at
    // fault and covers both.
    inputs.snapshot.absentMembers = {.members = {"Left", "Right"}};
    EXPECT_EQ(card(inputs).detail,
              "Kitchen or a receiver that plays with it could not be reached. Check the network." + paused);
    inputs.snapshot.absentMembers = {.members = {"Left", "Right"}, .missing = {"Right"}};
    EXPECT_EQ(card(inputs).detail,
              "Right, which plays with Kitchen, could not be reached. Check the network." + paused);
    inputs.snapshot.absentMembers = {.members = {"Left", "Right"}, .missing = {"Left", "Right"}};
    EXPECT_TRUE(card(inputs).detail.startsWith("Left and Right, which play with Kitchen, could not be reached."));
    // One that refused to start answered all along.
    inputs.snapshot.absentMembers = {.members = {"Left", "Right"}, .missing = {"Left"}, .refused = {"Right"}};
    EXPECT_TRUE(card(inputs).detail.startsWith("Left, which plays with Kitchen, could not be reached."));
    // Kitchen is no longer among the receivers, so it takes the blame alone, although Left is
    // still recorded as missing.
    inputs.receivers = {Samples::livingRoom};
    EXPECT_TRUE(card(inputs).detail.startsWith("Kitchen could not be reached."));
}

TEST(OutputCardContent, OffersTheNextStepOfAPairing) {
    // An expired code calls for a new one, while a busy receiver only needs another attempt.
    EXPECT_EQ(card(Samples::pairing(Phase::Failed{AirPlayPairingFailure::expired})).pairTitle, "Show a New Code");
    EXPECT_EQ(card(Samples::pairing(Phase::Failed{AirPlayPairingFailure::busy})).pairTitle, "Try Again");

    PopoverInputs inputs = Samples::pairing(Phase::AwaitingCode{});
    // The pairing now belongs to another receiver than the sample set up, and the card goes back
    // to offering "Show Code" while its badge still tells of the pairing.
    inputs.snapshot.pairing->route = Samples::livingRoom;
    EXPECT_EQ(card(inputs).pairTitle, "Show Code");
    EXPECT_EQ(card(inputs).badge, "Pairing…");
    EXPECT_FALSE(card(inputs).offersRetry);
    // A route being switched outranks the running pairing in the badge.
    inputs.snapshot.route = RouteState::Switching{{}, Samples::dac};
    EXPECT_EQ(card(inputs).badge, "Connecting…");
}

} // namespace

} // namespace larkmoor
