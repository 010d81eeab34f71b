/*
 * Checks the small domain values without files, processes or waiting: each test builds a value,
 * applies one rule to it and compares the result. Where time matters it is passed in as an
 * argument.
 */
#include "Domain/DiagnosticEvent.h"
#include "Domain/PairingCode.h"
#include "Domain/PlaybackSnapshot.h"
#include "Domain/RestartBudget.h"
#include "Domain/VolumeKeys.h"
#include "Support/Printing.h"

#include <cmath>

namespace larkmoor {

namespace {

const AirPlayReceiver den{.serviceName = "Den", .name = "Den"};
const LocalAudioDevice speakers{"uid", "Speakers", AudioTransport::usb, 2};

TEST(RouteState, ComparesByCaseAndPayloadButAReceiverByItsServiceName) {
    const RouteState ready = RouteState::Ready{den};
    // resolved() adds addresses, but the result still equals den because the service name is what
    // counts.
    EXPECT_EQ(ready, RouteState::Ready{den.resolved("10.0.0.2", {"10.0.0.3"})});
    EXPECT_NE(ready, RouteState::Standby{den});
    EXPECT_NE(ready, RouteState::Ready{speakers});
    EXPECT_NE(RouteState(), ready);
}

TEST(PlaybackSnapshot, IsAudibleOnlyWhilePlayingOnAReadyRoute) {
    PlaybackSnapshot snapshot{.transport = TransportState::playing};
    EXPECT_EQ(snapshot.route.route().displayName(), "No output selected");
    snapshot.route = RouteState::Switching{speakers, den};
    // While switching, the route is already the target, here den, but nothing counts as audible
    // before it is ready.
    EXPECT_EQ(snapshot.route.route(), den);
    EXPECT_FALSE(snapshot.isAudiblyPlaying());
    snapshot.route = RouteState::Standby{den};
    EXPECT_FALSE(snapshot.isAudiblyPlaying());
    snapshot.route = RouteState::Ready{den};
    EXPECT_TRUE(snapshot.isAudiblyPlaying());
    snapshot.transport = TransportState::priming;
    EXPECT_FALSE(snapshot.isAudiblyPlaying());
}

TEST(PairingCode, IsFourToEightAsciiDigits) {
    // Spaces, a no-break space and a tab around the code are trimmed, and the leading zero is
    // kept. The description below gives the length without the digits.
    EXPECT_EQ(PairingCode::parse(u" \u00A00123\t").value().digits(), "0123");
    EXPECT_EQ(PairingCode::parse(u"12345678").value().description(), "<pairing code, 8 digits>");
    // A trailing newline and an inner space are refused, not trimmed, and full-width digits don't
    // count as digits.
    for (const QString text : {"", "    ", "123", "123456789", "1234\n", "12 34", "１２３４", "12a4"}) {
        EXPECT_FALSE(PairingCode::parse(text)) << text.toStdString();
    }
    // Keeps ASCII digits and stops at eight: the letter, the space, the full-width 4 and the dash
    // drop out, then 9 and 0 are cut off.
    EXPECT_EQ(PairingCode::digitsIn(u"1a2 3４4-567890"), "12345678");
}

TEST(VolumeCurve, SpansThirtyDecibelsAboveSilence) {
    // Volume 1 is 0 dB and the scale is linear in decibels, so 0.5 gives -15. A third gives -20
    // dB, which is an amplitude of 10^(-20/20) = 0.1.
    EXPECT_FLOAT_EQ(VolumeCurve::decibels(0.5F), -15);
    EXPECT_FLOAT_EQ(VolumeCurve::amplitude(1.0F / 3), 0.1F);
    EXPECT_EQ(VolumeCurve::amplitude(2), 1);
    // Zero, negative and NaN volumes all count as silence, with a fixed -144 in place of minus
    // infinity.
    for (const float silent : {0.0F, -1.0F, NAN}) {
        EXPECT_EQ(VolumeCurve::decibels(silent), -144);
        EXPECT_EQ(VolumeCurve::amplitude(silent), 0);
    }
}

TEST(VolumeCurve, StepsBySixteenthsAndSnapsToTheEnds) {
    // A step is 0.0625. From 0.9 it leads to 0.9625, which is 0.0375 short of the end and stays;
    // from 0.91 it would leave only 0.0275, so it snaps to 1. The same happens near 0, and NaN
    // becomes 0 even on the way up.
    for (const auto& [from, up, to] : {std::tuple{0.9F, true, 0.9625F},
                                       {0.91F, true, 1},
                                       {1, true, 1},
                                       {0.1F, false, 0.0375F},
                                       {0.09F, false, 0},
                                       {0, false, 0},
                                       {NAN, true, 0}}) {
        EXPECT_FLOAT_EQ(VolumeCurve::stepped(from, up), to) << from;
    }
}

TEST(MediaKeyPress, DecodesKeyStateAndRepeat) {
    EXPECT_FALSE(MediaKeyPress::fromData1(0x000A'0A00));
    // The upper 16 bits are the key, the next byte its state and the lowest bit the repeat: key 1,
    // state 0x0B and repeat set read as volumeDown, false, true. Key 10 above is not one of the
    // known keys.
    EXPECT_EQ(MediaKeyPress::fromData1(0x0001'0B01), (MediaKeyPress{MediaKey::volumeDown, false, true}));
    EXPECT_TRUE(MediaKeyPress::fromData1(0x0000'0A01).value().isActionable());
    // Key 7 acts on the first press but not on repeats, unlike key 0 above.
    EXPECT_TRUE(MediaKeyPress::fromData1(0x0007'0A00).value().isActionable());
    EXPECT_FALSE(MediaKeyPress::fromData1(0x0007'0A01).value().isActionable());
}

TEST(VolumeKeyModifier, IsLabelledInMenuOrderAndStoredByName) {
    EXPECT_EQ(label(VolumeKeyModifier::commandShift), "⇧⌘  Command-Shift");
    EXPECT_EQ(symbols(ModifierKeys()), "—");
    EXPECT_EQ(volumeKeyModifierFromRawValue(u"controlOption"), VolumeKeyModifier::controlOption);
    // Stored names are matched with their exact case.
    EXPECT_FALSE(volumeKeyModifierFromRawValue(u"ControlOption"));
}

TEST(DiagnosticEventLog, KeepsTheLastTwelveWithoutReusingIDs) {
    using Detail = DiagnosticEvent::Detail;
    DiagnosticEventLog log;
    // Eleven here and two below make 13, one more than the log holds. The event with ID 0 falls
    // out, and 12 down to 1 remain.
    for (int count = 0; count < 11; ++count) {
        log.record(Detail::Slept{}, {});
    }
    // The name contains Qt's own placeholder %1, which has to come through the summary as plain
    // text.
    log.record(Detail::RouteFailed{"Den", AudioRouteError::AirPlayUnreachable{"50%1"}}, {});
    log.record(Detail::PairingFailed{"Den", AirPlayPairingFailure::expired}, {});

    const auto events = log.mostRecentFirst();
    ASSERT_EQ(events.size(), 12);
    EXPECT_EQ(events.front().id, 12);
    EXPECT_EQ(events.back().id, 1);
    EXPECT_EQ(events[0].summary({}), "Den: pairing stopped — the code timed out");
    EXPECT_FALSE(events[0].isProblem());
    EXPECT_EQ(events[1].summary({}), "Den: 50%1 could not be reached.");
    EXPECT_TRUE(events[1].isProblem());
}

TEST(RestartBudget, CountsOnlyFailuresInsideTheWindow) {
    using Decision = RestartBudget::Decision;
    RestartBudget budget(3, 30s, RestartBudget::exponentialBackoff);
    // At 31s the failures at 5s, 10s and 15s are still in the window, so the one that was given up
    // on counts too, and the new one is the fourth. At 45s the failure at 15s is exactly 30s old
    // and no longer counts, which leaves 31s and 45s: attempt 2.
    const std::pair<Duration, Decision> failures[] = {
        {0s, Decision::Retry{500ms, 1}}, {5s, Decision::Retry{1s, 2}}, {10s, Decision::Retry{2s, 3}},
        {15s, Decision::GiveUp{3}},      {31s, Decision::GiveUp{3}},   {45s, Decision::Retry{1s, 2}},
    };
    for (const auto& [at, decision] : failures) {
        EXPECT_EQ(budget.recordFailure(Instant(at)), decision) << at / 1s;
    }
    // Has no back-off function, yet equals the reset budget below, so the function isn't part of
    // the comparison.
    const RestartBudget fresh(3, 30s, nullptr);
    EXPECT_NE(budget, fresh);
    budget.reset();
    EXPECT_EQ(budget, fresh);
    EXPECT_EQ(budget.recordFailure(Instant(46s)), (Decision::Retry{500ms, 1}));
    // 500ms doubled five times is 16s. A seventh attempt would pass the cap of 30s, which also
    // holds for a count as large as 1000.
    EXPECT_EQ(RestartBudget::exponentialBackoff(6), 16s);
    EXPECT_EQ(RestartBudget::exponentialBackoff(1000), 30s);
}

} // namespace

} // namespace larkmoor
