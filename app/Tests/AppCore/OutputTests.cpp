/*
 * Checks how sound moves between local devices and receivers, and what happens when that fails:
 * pairing, retries with growing waits, and standby. Choosing a receiver from a local device sends
 * a hold; once the engine confirms it and the local audio has run out or is paused, volume and
 * release follow and the route is ready. The tests answer for the engine through confirm(),
 * refuse(), become() and report(), so the order of these calls is itself the case under test.
 */
#include "CoordinatorFixture.h"

namespace larkmoor {
namespace {

using Phase = AirPlayPairing::Phase;
using enum TransportState;

const Event streamEnded = Event::OutputLost{std::nullopt, Reason::airPlayUnreachable, "stream_ended"};

TEST_F(CoordinatorTest, AReceiverIsReleasedOnlyAfterTheLocalAudioHasPlayedOut) {
    playOnDesk();
    ASSERT_TRUE(buffersAudio());
    coordinator.selectRoute(kitchen);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen"));
    confirm(kitchen);
    clock.advance(2s);
    sendAudio(false);
    ASSERT_TRUE(waitUntil([&] { return coordinator.diagnostics().bufferedFrames == 0; }));
    // The release comes 275 ms after the buffer is seen empty: at 274 ms the desk still sounds and
    // nothing is sent, and one more millisecond switches everything over.
    clock.advance(274ms);
    EXPECT_THAT(commands(), IsEmpty());
    EXPECT_TRUE(isSounding && !coordinator.diagnostics().isDiscarding);

    clock.advance(1ms);
    // The volume goes ahead of the release, so that it is set before the receiver starts to play.
    EXPECT_THAT(commands(), ElementsAre("volume 0.25", "release"));
    EXPECT_TRUE(!isSounding && coordinator.diagnostics().isDiscarding);
    EXPECT_EQ(route(), RouteState::Ready{kitchen});
    // The choice is stored with the finished hand-over; one that fails leaves the stored route as
    // it was.
    EXPECT_EQ(settings.preferredRoute(), PersistedRoute::from(kitchen));

    await(coordinator.selectRoute(desk));
    EXPECT_EQ(route(), RouteState::Ready{desk});
    EXPECT_TRUE(isSounding && buffersAudio());
}

TEST_F(CoordinatorTest, AudioThatNothingPlayedIsTakenBackOnceTheEngineSaysWhereItPaused) {
    start();
    become(playing);
    ASSERT_TRUE(buffersAudio());
    coordinator.selectRoute(kitchen);
    confirm(kitchen);
    clock.advance(1s);
    EXPECT_THAT(commands(), ElementsAre("pause", "hold kitchen"));

    report(Event::Became{paused, 30s});
    clock.advance(25ms);
    // One second sat unheard in the buffer, so the engine's 30 s becomes 29. Play ends the list
    // because the coordinator itself made the pause.
    EXPECT_THAT(commands(), ElementsAre("seek 29", "volume 0.25", "release", "play"));
}

TEST_F(CoordinatorTest, AfterAPauseHereTheReceiverTakesUpWhereTheListenerWas) {
    playOnDesk();
    ASSERT_TRUE(buffersAudio());
    report(Event::Became{paused, 30s});
    coordinator.selectRoute(kitchen);
    confirm(kitchen);
    settle();
    // The same second is taken back, but no play follows: the pause was not the coordinator's, so
    // it is not undone.
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "seek 29", "volume 0.25", "release"));
}

TEST_F(CoordinatorTest, AReceiverChosenAgainAfterItFailedTakesUpWhereTheMusicFellSilentHere) {
    playOnDesk();
    ASSERT_TRUE(buffersAudio());
    coordinator.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayPairingRequired);
    EXPECT_FALSE(isSounding);
    EXPECT_THAT(commands(), testing::Contains("pause"));
    // Silent here at once, the engine pauses a second later and counts that second as heard.
    clock.advance(1s);
    report(Event::Became{paused, 30s});

    coordinator.selectRoute(kitchen);
    confirm(kitchen);
    settle();
    // From 30 s go one second that was still buffered and one that the engine played on into
    // silence, which leaves 28. The refusal had begun a pairing, and that is cancelled first.
    EXPECT_THAT(commands(), ElementsAre("cancel pairing", "hold kitchen", "seek 28", "volume 0.25", "release"));
}

TEST_F(CoordinatorTest, NoFailedSelectionLeavesTheOldDeviceSounding) {
    playOnDesk();
    const std::pair<std::function<void()>, Reason> failures[] = {
        {[&] {
             // After ten seconds without an answer the selection has already failed as
             // unreachable, and the refusal that comes later does not replace that reason.
             clock.advance(10s);
             refuse(kitchen, Reason::airPlayClockPortsBusy);
         },
         Reason::airPlayUnreachable},
        {[&] { refuse(kitchen, Reason::airPlayAccessRestricted); }, Reason::airPlayAccessRestricted},
        {[&] {
             confirm(kitchen);
             report(streamEnded);
             clock.advance(900ms);
         },
         Reason::airPlayUnreachable},
        {[&] {
             // The refusal stays set from here on, so this case has to come last.
             browser.refusal = AudioRouteError::LocalNetworkDenied{};
             coordinator.selectRoute(kitchen);
         },
         Reason::localNetworkDenied},
    };
    for (const auto& [fail, reason] : failures) {
        await(coordinator.selectRoute(desk));
        ASSERT_TRUE(isSounding);
        coordinator.selectRoute(kitchen);
        fail();
        const QStringList sent = commands();
        EXPECT_TRUE(sent.contains("pause") && !sent.contains("release")) << qUtf8Printable(sent.join(", "));
        EXPECT_EQ(route(), (RouteState::Unavailable{kitchen, reason}));
        EXPECT_EQ(snapshot().recovery.has_value(), isWorthRetrying(reason));
        // Even an engine that goes on playing must not be heard on the desk, which is no longer
        // the chosen route.
        become(playing);
        EXPECT_FALSE(isSounding);
    }
    EXPECT_EQ(settings.preferredRoute(), PersistedRoute::from(desk));
}

TEST_F(CoordinatorTest, AReceiverThatCannotBeResolvedDoesNotLeaveTheOldOneConnected) {
    playInKitchen();
    browser.refusal = AudioRouteError::AirPlayUnreachable{};
    await(coordinator.selectRoute(study));
    // No hold for the study can be sent, so the kitchen has to be let go by choosing local output.
    EXPECT_THAT(commands(), testing::Contains("select local"));
    EXPECT_EQ(route(), (RouteState::Unavailable{study, Reason::airPlayUnreachable}));
}

TEST_F(CoordinatorTest, ADeviceThatHasJustGoneDoesNotLeaveTheOldOneSounding) {
    playOnDesk();
    hardware.plug({desk});
    await(coordinator.selectRoute(television));
    EXPECT_EQ(route(), (RouteState::Unavailable{television, Reason::deviceDisappeared}));
    become(playing);
    EXPECT_FALSE(isSounding);

    // Trying again must not cost the music that waits for the device.
    ASSERT_TRUE(buffersAudio());
    await(coordinator.selectRoute(television));
    EXPECT_GT(coordinator.diagnostics().bufferedFrames, 0);
}

TEST_F(CoordinatorTest, ADeviceLostDuringAHandOverIsShownAsLostWhenChosenAgain) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    // The desk disappears while it is still the device being left, so choosing it again must not
    // fall back on its earlier ready state.
    hardware.plug({television});
    settle();
    await(coordinator.selectRoute(desk));
    EXPECT_EQ(route(), (RouteState::Unavailable{desk, Reason::deviceDisappeared}));
}

TEST_F(CoordinatorTest, RecoveryResumesEvenIfTheEngineIsSlowToReportThePause) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    // The first attempt runs out after 10 s and the retry waits 1 s, so at 11 s a second hold is
    // out. The answers below belong to the first hold, the local selection and the second hold, in
    // that order.
    clock.advance(11s);
    // Busy with the first attempt, the engine only now gets to the commands that followed it.
    refuse(kitchen, Reason::airPlayUnreachable);
    confirmLocal();
    confirm(kitchen);
    EXPECT_EQ(route(), RouteState::Ready{kitchen});
    EXPECT_EQ(commands().last(), "play");
}

TEST_F(CoordinatorTest, TheAnswerToAnOvertakenSelectionChangesNothing) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    await(coordinator.selectRoute(television));
    // This answers a hold that the television has overtaken: it must neither start a pairing nor
    // silence the television.
    refuse(kitchen, Reason::airPlayPairingRequired);
    confirmLocal();
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "select local"));
    EXPECT_EQ(route(), RouteState::Ready{television});
    EXPECT_TRUE(isSounding);

    coordinator.selectRoute(kitchen);
    coordinator.selectRoute(study);
    confirm(kitchen);
    clock.advance(5s);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "hold study"));
    confirm(study);
    clock.advance(250ms);
    EXPECT_EQ(route(), RouteState::Ready{study});
}

TEST_F(CoordinatorTest, TheLossOfAReceiverThatNobodyChoseChangesNothing) {
    start();
    become(playing);
    const RouteState unchosen = route();
    const auto reportStrayLosses = [&] {
        report(Event::OutputLost{"Garden", Reason::airPlayUnreachable, "unreachable"});
        report(streamEnded);
    };
    reportStrayLosses();
    EXPECT_EQ(route(), unchosen);
    EXPECT_EQ(snapshot().transport, playing);
    EXPECT_THAT(commands(), IsEmpty());

    await(coordinator.selectRoute(desk));
    confirmLocal();
    commands();
    reportStrayLosses();
    EXPECT_EQ(route(), RouteState::Ready{desk});
    EXPECT_TRUE(isSounding);
    EXPECT_THAT(commands(), IsEmpty());
}

TEST_F(CoordinatorTest, PlaybackPausesAroundASwitchBetweenReceiversEvenIfThatIsOvertaken) {
    playInKitchen();
    coordinator.selectRoute(study);
    become(paused);
    confirm(study);
    EXPECT_THAT(commands(), ElementsAre("pause", "hold study", "volume 0.25", "release", "play"));

    become(playing);
    coordinator.selectRoute(kitchen);
    become(paused);
    await(coordinator.selectRoute(desk));
    // The pause was made for a switch that never finished, so the play that undoes it passes to
    // the desk.
    EXPECT_THAT(commands(), ElementsAre("pause", "hold kitchen", "select local", "play"));
    EXPECT_FALSE(isSounding);
    become(playing);
    EXPECT_TRUE(isSounding);
}

TEST_F(CoordinatorTest, AWrongCodeBringsANewOneAndTheRightOneResumesPlayback) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayPairingRequired);
    confirmLocal();
    EXPECT_EQ(commands().last(), "pair kitchen");
    // No code has been shown yet, so this one is not sent.
    coordinator.submitPairingCode("1111");
    report(Event::PairingCodeShown{});
    // A code with a space inside is not sent, while spaces around one are cut off: 2222 alone
    // reaches the engine.
    coordinator.submitPairingCode("12 34");
    coordinator.submitPairingCode(" 2222 ");
    report(Event::PairingCodeShown{});
    report(Event::PairingFailed{{}, AirPlayPairingFailure::wrongCode, "wrong"});
    EXPECT_THAT(commands(), ElementsAre("code 2222", "pair kitchen"));
    // The last value marks that the code before was wrong, while a new one is being asked for.
    EXPECT_EQ(snapshot().pairing, (AirPlayPairing{kitchen, Phase::RequestingCode{}, true}));

    report(Event::PairingCodeShown{});
    coordinator.submitPairingCode("3333");
    report(Event::Paired{});
    confirm(kitchen);
    EXPECT_THAT(commands(), ElementsAre("code 3333", "hold kitchen", "volume 0.25", "release", "play"));
    EXPECT_EQ(snapshot().pairing, std::nullopt);
}

TEST_F(CoordinatorTest, AFailedPairingStaysShownAndACancelledOneIgnoresLateNews) {
    start();
    coordinator.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayPairingRequired);
    report(Event::PairingFailed{{}, AirPlayPairingFailure::busy, "busy"});
    // The first failure ended the pairing, so the later one must not change the reason shown.
    report(Event::PairingFailed{{}, AirPlayPairingFailure::expired, "late"});
    EXPECT_EQ(snapshot().pairing->phase, Phase::Failed{AirPlayPairingFailure::busy});
    commands();
    coordinator.pair();
    report(Event::PairingCodeShown{});
    coordinator.submitPairingCode("1234");
    coordinator.cancelPairing();
    report(Event::Paired{});
    EXPECT_THAT(commands(), ElementsAre("pair kitchen", "code 1234", "cancel pairing"));
}

TEST_F(CoordinatorTest, AnotherChoiceOrSleepEndsAPairingAtTheEngineToo) {
    start();
    const std::function<void()> endings[] = {
        [&] { coordinator.selectRoute(desk); },
        [&] { coordinator.selectRoute(OutputRoute()); },
        [&] { system.power.send(SystemPowerEvent::willSleep); },
    };
    for (const auto& end : endings) {
        system.power.send(SystemPowerEvent::didWake);
        settle();
        coordinator.selectRoute(kitchen);
        refuse(kitchen, Reason::airPlayPairingRequired);
        confirmLocal();
        report(Event::PairingCodeShown{});
        ASSERT_EQ(snapshot().pairing->phase, Phase::AwaitingCode{});
        commands();
        end();
        EXPECT_EQ(snapshot().pairing, std::nullopt);
        EXPECT_THAT(commands(), testing::Contains("cancel pairing"));
    }
}

TEST_F(CoordinatorTest, RecoveryBacksOffGivesUpAndActsWhenTheDeviceReappears) {
    playOnDesk();
    hardware.plug({television});
    for (int attempt = 1; const Duration wait : {1s, 2s, 4s, 8s, 16s}) {
        // The number shown is that of the attempt still being waited for; the waits double from 1
        // s to 16 s, 31 s in all.
        EXPECT_EQ(snapshot().recovery, (RouteRecovery{desk, attempt++, 5, RouteRecovery::Phase::waiting}));
        EXPECT_EQ(clock.nextDelay(), wait);
        clock.advance(wait);
    }
    EXPECT_EQ(snapshot().recovery, (RouteRecovery{desk, 5, 5, RouteRecovery::Phase::gaveUp}));
    EXPECT_FALSE(isSounding);

    // Giving up ends the timed tries, but the device's return still brings it back, so this one
    // loss counts as abandoned and as recovered.
    hardware.plug({desk, television});
    clock.advance(1s);
    EXPECT_EQ(route(), RouteState::Ready{desk});
    EXPECT_TRUE(isSounding && !snapshot().recovery);
    EXPECT_EQ(coordinator.routeReliability(), (RouteReliability{.recovered = 1, .abandoned = 1}));
}

TEST_F(CoordinatorTest, ALostReceiverIsRecoveredAndPlaybackResumes) {
    playInKitchen();
    report(streamEnded);
    clock.advance(1s);
    refuse(kitchen, Reason::airPlayUnreachable);
    confirmLocal();
    commands();
    // The attempt after 1 s was refused, and the next comes 2 s later, hence attempt 2 in the log.
    clock.advance(2s);
    confirm(kitchen);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "volume 0.25", "release", "play"));
    EXPECT_TRUE(log.contains("info: output recovered on attempt 2"));
    become(playing);
    report(streamEnded);
    // Music that played after the recovery closes that series, so a new loss starts at attempt 1
    // again.
    EXPECT_EQ(snapshot().recovery, (RouteRecovery{kitchen, 1, 5, RouteRecovery::Phase::waiting})) << "afresh";
    clock.advance(1s);
    confirm(kitchen);
    EXPECT_EQ(route(), RouteState::Ready{kitchen});

    // With nothing playing there is nothing to recover for.
    report(streamEnded);
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
}

TEST_F(CoordinatorTest, AReceiverThatRefusesToPlayEachTimeItIsConnectedAgainIsGivenUpAtLast) {
    const Event refused = Event::OutputLost{std::nullopt, Reason::airPlayRefusedToStart, "it refused to start playing"};
    playInKitchen();
    for (int attempt = 1; const Duration wait : {1s, 2s, 4s, 8s, 16s}) {
        report(refused);
        EXPECT_EQ(snapshot().recovery, (RouteRecovery{kitchen, attempt++, 5, RouteRecovery::Phase::waiting}));
        clock.advance(wait);
        confirm(kitchen);
        ASSERT_EQ(route(), RouteState::Ready{kitchen});
        // Here a report of playing does not reset the count, unlike after a stream that ended:
        // otherwise a receiver that accepts the connection and then refuses to start would be
        // retried without end.
        become(playing);
    }
    report(refused);
    EXPECT_EQ(snapshot().recovery, (RouteRecovery{kitchen, 5, 5, RouteRecovery::Phase::gaveUp}));
    EXPECT_EQ(route(), (RouteState::Unavailable{kitchen, Reason::airPlayRefusedToStart}));
}

TEST_F(CoordinatorTest, AnIdleReceiverIsFreedAfterAMinuteAndClaimedByEitherKindOfPlay) {
    playInKitchen();
    become(paused);
    clock.advance(59s);
    // Playing at 59 s starts the minute anew. From the second pause 30 + 29 + 1 s make 60, and the
    // position report in between does not count as use.
    become(playing);
    become(paused);
    clock.advance(30s);
    report(Event::PositionChanged{1s});
    clock.advance(29s);
    EXPECT_THAT(commands(), IsEmpty());
    clock.advance(1s);
    EXPECT_THAT(commands(), ElementsAre("select local"));
    EXPECT_EQ(route(), RouteState::Standby{kitchen});

    // The engine's answer to the stand-down comes only now, and is not the answer to the claim.
    coordinator.togglePlayPause();
    settle();
    confirmLocal();
    confirm(kitchen);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "volume 0.25", "release", "play"));

    clock.advance(60s);
    confirmLocal();
    // This play comes from the engine's side: it is paused, the receiver is claimed, and play is
    // sent again once that is confirmed.
    become(playing);
    become(paused);
    confirm(kitchen);
    EXPECT_THAT(commands(), ElementsAre("select local", "pause", "hold kitchen", "volume 0.25", "release", "play"));

    clock.advance(60s);
    browser.refusal = AudioRouteError::AirPlayUnreachable{};
    await(coordinator.togglePlayPause());
    // Without the receiver there is nowhere to play, so a failed claim must not start the music.
    EXPECT_FALSE(commands().contains("play"));
}

TEST_F(CoordinatorTest, ALateRestoreReclaimOrRecoveryYieldsToTheUsersChoice) {
    settings.setPreferredRoute(PersistedRoute::from(kitchen));
    // Each entry leaves a search for the kitchen open: at start, on a claim from standby and in a
    // recovery attempt.
    const std::function<void()> searches[] = {
        [&] {
            browser.list.send({});
            start();
        },
        [&] {
            settings.setPreferredRoute(PersistedRoute::from(kitchen));
            await(coordinator.restart());
            ASSERT_EQ(route(), RouteState::Standby{kitchen});
            browser.list.send({});
            coordinator.togglePlayPause();
        },
        [&] {
            become(playing);
            coordinator.selectRoute(kitchen);
            refuse(kitchen, Reason::airPlayUnreachable);
            browser.list.send({});
            clock.advance(1s);
            ASSERT_EQ(snapshot().recovery->phase, RouteRecovery::Phase::attempting);
        },
    };
    for (const auto& beginSearch : searches) {
        beginSearch();
        await(coordinator.selectRoute(desk));
        commands();
        // The receiver turns up after the desk was chosen, and the abandoned search must not act
        // on it, not even a minute later.
        browser.list.send({kitchen});
        clock.advance(1min);
        EXPECT_THAT(commands(), IsEmpty());
        EXPECT_EQ(route(), RouteState::Ready{desk});
    }
    // The recovery that the choice cut short is not counted as a success.
    EXPECT_EQ(coordinator.routeReliability().recovered, 0);
}

} // namespace
} // namespace larkmoor
