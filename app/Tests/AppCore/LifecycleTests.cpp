/*
 * Leads the coordinator through starts, crashes, restarts, sign-out, stops, sleep and loss of the
 * network, and compares the snapshot and the commands sent to the engine with what is expected.
 * The tests act as engine, system and network by sending events, and time passes through
 * clock.advance(), which lets delays be checked to the millisecond. Reading commands() also
 * empties it, so a bare call throws away what the earlier steps caused and the next check sees new
 * commands alone.
 */
#include "CoordinatorFixture.h"

namespace larkmoor {
namespace {

const Event engineDied = Event::EngineFailed{CorvaneError::HelperTerminated{9}};

TEST_F(CoordinatorTest, AMissingEngineIsShownAndALaterStartTriesAgain) {
    engine.isMissing = true;
    EXPECT_EQ(await(coordinator.start(true)).error(), StartupError::HelperNotFound{});
    EXPECT_EQ(snapshot().connection, ConnectionState::Failed{CorvaneError::HelperMissing{}});

    engine.isMissing = false;
    start();
    EXPECT_TRUE(await(coordinator.start(true)));
    // The second start finds a running engine and succeeds without launching another beside it.
    EXPECT_EQ(engine.mostAlive, 1);
}

TEST_F(CoordinatorTest, ARelaunchFinishesAStartThatFailed) {
    settings.setPreferredVolume(0.5F);
    settings.setPreferredRoute(PersistedRoute::from(television));
    engine.startOutcome = std::unexpected(CorvaneError::ControlChannelUnavailable{});
    EXPECT_FALSE(await(coordinator.start(true)));
    EXPECT_EQ(route(), RouteState::Idle{});

    // No second start() is made: the engine's report alone has to bring back the stored route and
    // volume and open the feed.
    report(Event::EngineReady{});
    EXPECT_EQ(route(), RouteState::Ready{television});
    EXPECT_EQ(snapshot().volume, 0.5F);
    feed.accept();
    EXPECT_TRUE(buffersAudio());
}

TEST_F(CoordinatorTest, AnEngineCrashStopsPlaybackAndSoundReturnsAfterALateRelaunch) {
    playOnDesk();
    ASSERT_TRUE(buffersAudio());
    report(engineDied);
    EXPECT_EQ(snapshot().transport, TransportState::stopped);
    EXPECT_EQ(coordinator.diagnostics().bufferedFrames, 0);
    ASSERT_EQ(coordinator.diagnosticEvents().count(), 1U);
    EXPECT_EQ(coordinator.diagnosticEvents().entries()[0].summary({}),
              "The playback engine stopped unexpectedly (status 9).");

    clock.advance(8s);
    report(Event::EngineReady{});
    feed.accept();
    become(TransportState::playing);
    EXPECT_TRUE(buffersAudio());
    EXPECT_TRUE(isSounding);
}

TEST_F(CoordinatorTest, AnEngineCrashPutsAReceiverInStandbyAndEndsAPairing) {
    playInKitchen();
    report(engineDied);
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
    // isDiscarding belongs to a receiver that is connected, so it must fall together with the
    // engine.
    EXPECT_FALSE(coordinator.diagnostics().isDiscarding);

    coordinator.selectRoute(study);
    refuse(study, Reason::airPlayPairingRequired);
    ASSERT_TRUE(snapshot().pairing);
    report(engineDied);
    EXPECT_FALSE(snapshot().pairing);
}

TEST_F(CoordinatorTest, AFeedThatEndsIsTriedForTwoSeconds) {
    start();
    const auto endFeed = [&] {
        feed.close();
        // The closed feed is noticed a little later; without waiting for the retry timer the clock
        // would move before there is anything to fire.
        ASSERT_TRUE(waitUntil([&] { return clock.nextDelay() == 200ms; }));
    };
    endFeed();
    clock.advance(200ms);
    feed.accept();
    EXPECT_TRUE(buffersAudio());

    QFile::remove(engine.audioSocketPath);
    endFeed();
    // With the socket gone the tries fail: 1999 ms into them the connection still counts as
    // active, and at 2000 ms it is given up.
    clock.advance(1999ms);
    EXPECT_EQ(snapshot().connection, ConnectionState::Active{});
    clock.advance(1ms);
    EXPECT_EQ(snapshot().connection, ConnectionState::Failed{CorvaneError::ControlChannelUnavailable{}});
}

TEST_F(CoordinatorTest, AFeedMissingAtStartIsShownAndTakenUpOnceTheEngineIsReady) {
    QFile::remove(engine.audioSocketPath);
    ASSERT_TRUE(await(coordinator.start(true)));
    EXPECT_EQ(snapshot().connection, ConnectionState::Failed{CorvaneError::ControlChannelUnavailable{}});
    EXPECT_TRUE(log.contains("error: could not connect the audio channel"));

    ScriptedPeer relaunched(engine.audioSocketPath);
    report(Event::EngineReady{});
    relaunched.accept();
    relaunched.write(QByteArray::fromHex("415246410100000244ac000001") + QByteArray(15, 0));
    EXPECT_TRUE(waitUntil([&] { return coordinator.diagnostics().bufferedFrames > 0; }));
    // The audio channel is back, but no event has said that the engine is connected, so the
    // connection is not yet active.
    EXPECT_EQ(snapshot().connection, ConnectionState::Authenticating{});
}

TEST_F(CoordinatorTest, SigningOutForgetsEverythingAndNeverOverlapsARestart) {
    playOnDesk();
    settings.setHasCompletedOnboarding(true);
    QFile stored(folder.filePath("credentials/credentials.json"));
    // The file stays open, so without the flush its two bytes could still sit in Qt's buffer.
    ASSERT_TRUE(stored.open(QFile::WriteOnly) && stored.write("{}") && stored.flush());
    report(Event::ShuffleChanged{true});

    // Holds back the old engine's exit until finish(), so that the sign-out is asked for while the
    // restart is still under way.
    engine.exit.emplace();
    auto restart = coordinator.restart();
    auto signOut = coordinator.signOut();
    settle();
    EXPECT_TRUE(coordinator.hasStoredCredentials());
    engine.exit->finish();
    EXPECT_TRUE(await(std::move(restart)));
    EXPECT_TRUE(await(std::move(signOut)));

    EXPECT_EQ(std::pair(engine.alive, engine.mostAlive), std::pair(1, 1));
    EXPECT_THAT(commands(), ElementsAre("sign out"));
    EXPECT_FALSE(coordinator.hasStoredCredentials() || settings.hasCompletedOnboarding() || snapshot().isShuffling);
    EXPECT_EQ(route(), RouteState::Idle{});
    EXPECT_EQ(snapshot().connection, ConnectionState::Authenticating{});
}

TEST_F(CoordinatorTest, AReceiverChosenBetweenTwoEnginesWaitsInStandby) {
    playOnDesk();
    engine.exit.emplace();
    auto restart = coordinator.restart();
    // There is no engine to connect the receiver at this point, so the choice is kept and shown as
    // standby.
    await(coordinator.selectRoute(kitchen));
    engine.exit->finish();
    EXPECT_TRUE(await(std::move(restart)));
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
}

TEST_F(CoordinatorTest, SleepDuringAHandOverFreesTheReceiverAndDoesNotWaitForEver) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    system.power.send(SystemPowerEvent::willSleep);
    // Neither the pause nor the local selection is answered; after four seconds sleep is allowed
    // all the same.
    clock.advance(4s);
    EXPECT_TRUE(system.maySleep);

    confirm(kitchen);
    clock.advance(1min);
    // The late confirmation of the kitchen brings neither a release nor a play.
    EXPECT_THAT(commands(), ElementsAre("hold kitchen", "pause", "select local"));
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
    EXPECT_EQ(coordinator.routeReliability(), RouteReliability{.sleeps = 1}) << "the desk is no receiver";
}

TEST_F(CoordinatorTest, NothingUnderWayOutlivesAStop) {
    playOnDesk();
    coordinator.selectRoute(kitchen);
    confirm(kitchen);
    report(Event::TrackChanged{TrackMetadata{}});
    commands();
    // Sent right before the stop, so it may still be on its way; it must not make the connection
    // active afterwards.
    engine.events.send(Event::Connected{});
    await(coordinator.stop());
    clock.advance(1h);
    EXPECT_THAT(commands(), IsEmpty());
    EXPECT_EQ(snapshot().connection, ConnectionState::SignedOut{});
    EXPECT_EQ(snapshot().track, std::nullopt);
    // The receiver was confirmed but the hand-over had not finished, so the stored choice is still
    // the desk.
    EXPECT_EQ(settings.preferredRoute(), PersistedRoute::from(desk));
    EXPECT_EQ(coordinator.signIn().error(), StartupError::HelperNotFound{});
}

TEST_F(CoordinatorTest, SleepWaitsForThePauseAndTheReleaseAndWakingChecksTheConnectionOnce) {
    playInKitchen();
    system.network.send({true, {"eth0"}, {"a"}});
    clock.advance(10s);
    system.power.send(SystemPowerEvent::willSleep);
    EXPECT_THAT(commands(), ElementsAre("pause", "select local"));
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
    become(TransportState::paused);
    clock.advance(1s);
    // The pause is confirmed but the receiver is not yet let go, so sleep still has to wait for
    // the engine's local answer.
    EXPECT_FALSE(system.maySleep);
    confirmLocal();
    clock.advance(25ms);
    EXPECT_TRUE(system.maySleep);
    EXPECT_EQ(coordinator.routeReliability(), (RouteReliability{.sleeps = 1, .standbys = 1}));
    system.network.send({true, {"eth0"}, {"z"}});
    clock.advance(1min);
    EXPECT_THAT(commands(), IsEmpty()) << "asleep";

    system.power.send(SystemPowerEvent::didWake);
    commands();
    for (const auto* gateway : {"b", "c", "d"}) {
        // Every change comes 1 ms before the two seconds are up and starts them anew, so three
        // changes end in one check.
        clock.advance(1999ms);
        system.network.send({true, {"eth0"}, {gateway}});
    }
    EXPECT_THAT(commands(), IsEmpty());
    clock.advance(1min);
    EXPECT_THAT(commands(), ElementsAre("check"));

    // A check that falls due without a network waits for the network's return.
    system.network.send({true, {"wlan0"}, {"e"}});
    system.network.send({});
    clock.advance(1min);
    EXPECT_THAT(commands(), IsEmpty());
    system.network.send({true, {"wlan0"}, {"e"}});
    clock.advance(2s);
    EXPECT_THAT(commands(), ElementsAre("check"));
}

TEST_F(CoordinatorTest, WithoutANetworkSpotifyIsNotSaidToBeReachableUntilTheNetworkIsBackAndChecked) {
    start();
    system.network.send({});
    EXPECT_EQ(snapshot().connection, ConnectionState::Active{}) << "the first path is only the baseline";
    system.network.send({true, {"eth0"}, {"a"}});
    clock.advance(1min);
    commands();

    system.network.send({});
    EXPECT_EQ(snapshot().connection, ConnectionState::Reconnecting{0});
    system.network.send({true, {"eth0"}, {"a"}});
    clock.advance(1999ms);
    EXPECT_EQ(snapshot().connection, ConnectionState::Reconnecting{0});
    clock.advance(1ms);
    // The engine has said nothing meanwhile, so the state held back during the outage is shown
    // again, along with the check.
    EXPECT_EQ(snapshot().connection, ConnectionState::Active{});
    EXPECT_THAT(commands(), ElementsAre("check"));

    // What the engine says meanwhile is newer than what was held back.
    system.network.send({});
    report(Event::Unregistered{});
    system.network.send({true, {"eth0"}, {"a"}});
    clock.advance(1min);
    EXPECT_EQ(snapshot().connection, ConnectionState::Reconnecting{0});
    report(Event::Registered{false});
    system.network.send({});
    // Stopping without a network must show the sign-out and not the state from before the outage.
    await(coordinator.stop());
    EXPECT_EQ(snapshot().connection, ConnectionState::SignedOut{});
}

TEST_F(CoordinatorTest, NothingIsRetriedInSleepAndWakingRetriesALostDeviceWithoutPlaying) {
    playOnDesk();
    system.power.send(SystemPowerEvent::willSleep);
    become(TransportState::paused);
    hardware.plug({television});
    clock.advance(1min);
    hardware.plug({desk, television});
    clock.advance(1min);
    EXPECT_EQ(route(), (RouteState::Unavailable{desk, Reason::deviceDisappeared}));
    EXPECT_FALSE(snapshot().recovery);

    system.power.send(SystemPowerEvent::didWake);
    EXPECT_EQ(snapshot().recovery, (RouteRecovery{desk, 1, 5, RouteRecovery::Phase::waiting}));
    clock.advance(1s);
    EXPECT_EQ(route(), RouteState::Ready{desk});
    // The pause came with the sleep, so getting the device back is no reason to play.
    EXPECT_FALSE(commands().contains("play"));
}

TEST_F(CoordinatorTest, AReceiverThatReturnsOrAWakeWithNothingPlayingLeavesTheReceiverFree) {
    start();
    browser.list.send({});
    coordinator.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayUnreachable);
    confirmLocal();
    clock.advance(1min);
    ASSERT_EQ(snapshot().recovery->phase, RouteRecovery::Phase::gaveUp);
    commands();
    // Nothing plays, so the reappearing receiver is not connected; the local selection keeps it
    // free for others.
    browser.list.send({kitchen});
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
    EXPECT_THAT(commands(), ElementsAre("select local"));

    coordinator.togglePlayPause();
    settle();
    refuse(kitchen, Reason::airPlayUnreachable);
    confirmLocal();
    ASSERT_TRUE(snapshot().recovery);
    // Sleep and wake drop the running recovery and leave a standby, since no music waits for the
    // receiver.
    system.power.send(SystemPowerEvent::willSleep);
    system.power.send(SystemPowerEvent::didWake);
    commands();
    EXPECT_EQ(route(), RouteState::Standby{kitchen});
    EXPECT_FALSE(snapshot().recovery);
    clock.advance(1min);
    // A retry left over from before the sleep would show up here as a hold.
    EXPECT_THAT(commands(), ElementsAre("check"));
}

} // namespace
} // namespace larkmoor
