/*
 * Feeds engine events to a coordinator with report(), moves a hand-driven clock and presses
 * scripted volume keys, then compares the coordinator's snapshot, diagnostics and saved settings
 * with what is expected. commands() hands over what the scripted engine was told since the last
 * call, so the order of reports, clock steps and checks matters. The audio tests turn on two
 * signals for one jump: the news of a seek or skip as an event, and a mark within the audio
 * itself, which may arrive in either order.
 */
#include "CoordinatorFixture.h"

namespace larkmoor {
namespace {

TEST_F(CoordinatorTest, TheConnectionFollowsTheEngine) {
    playOnDesk();
    using State = ConnectionState;
    // The steps share one coordinator, so each state is reached from the one above it.
    const std::pair<Event, State> steps[] = {
        {Event::Unregistered{}, State::Reconnecting{0}},
        {Event::Reconnecting{3}, State::Reconnecting{3}},
        {Event::Registered{false}, State::Ready{}},
        {Event::Connected{}, State::Active{}},
        {Event::BecameInactive{}, State::Ready{}},
        {Event::SignInRequired{}, State::SignedOut{}},
        {Event::EngineFailed{CorvaneError::PremiumRequired{}}, State::Failed{CorvaneError::PremiumRequired{}}},
    };
    for (const auto& [event, connection] : steps) {
        report(event);
        EXPECT_EQ(snapshot().connection, connection);
    }
    // No step reports a transport state, yet the transport must read stopped after the last one.
    EXPECT_EQ(snapshot().transport, TransportState::stopped);
    const auto& events = coordinator.diagnosticEvents().entries();
    // Asserted rather than expected, because the next line indexes into the list.
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1].detail, DiagnosticEvent::Detail::BackInSpotify{});
}

TEST_F(CoordinatorTest, BufferedAudioIsDroppedOnlyWhenItIsStale) {
    playOnDesk();
    EXPECT_EQ(coordinator.diagnostics().bufferCapacityFrames, 88'200);
    struct Step {
        Event event;
        bool drops;
        bool isMarked = false;
    };
    // A continuous track change and a pause keep what is buffered; a jump to another track, a seek
    // and a stop drop it.
    const Step steps[] = {
        {Event::TrackChanged{.continuous = true}, false},
        {Event::TrackChanged{.continuous = false, .resetBeforeDecode = true}, true, true},
        {Event::TrackChanged{.continuous = false}, true},
        {Event::Became{TransportState::paused}, false},
        {Event::Seeked{5s}, true, true},
        {Event::Became{TransportState::stopped}, true},
    };
    for (const auto& [event, drops, isMarked] : steps) {
        // Audio is buffered anew in each round, so an empty buffer afterwards is the doing of that
        // round's report. After a marked step this works only because the mark was sent, as audio
        // is dropped until then.
        ASSERT_TRUE(buffersAudio());
        report(event);
        EXPECT_EQ(coordinator.diagnostics().bufferedFrames == 0, drops) << &event - &steps[0].event;
        if (isMarked) {
            // The engine's mark behind a seek or a skip, up to which the audio is old.
            sendAudio(false);
        }
    }
}

TEST_F(CoordinatorTest, AudioBetweenTheNewsOfASeekAndItsMarkIsDropped) {
    playOnDesk();
    ASSERT_TRUE(buffersAudio());
    report(Event::Seeked{5s});
    // Old audio that was still in the socket, in another format, so that the reader is seen to have taken it.
    feed.write(QByteArray::fromHex("415246410100010244ac0000") + char(1) + QByteArray(19, 0));
    ASSERT_TRUE(waitUntil([&] {
        return coordinator.diagnostics().format->sampleFormat == AudioStreamFormat::SampleFormat::float32Interleaved;
    }));
    ASSERT_EQ(coordinator.diagnostics().bufferedFrames, 0);
    sendAudio(false);
    ASSERT_TRUE(buffersAudio());
    // The single frame is the one buffered behind the mark; nothing sent before it may be counted.
    EXPECT_EQ(coordinator.diagnostics().bufferedFrames, 1);
}

// Here the mark overtakes the news. The mark alone empties the buffer, and the report that comes
// later must not drop the new frame as well.
TEST_F(CoordinatorTest, LateNewsOfASeekOrASkipKeepsTheAudioThatFollowedItsMark) {
    playOnDesk();
    for (const Event& jump : {Event(Event::Seeked{5s}), Event(Event::TrackChanged{.resetBeforeDecode = true})}) {
        sendAudio(false);
        ASSERT_TRUE(waitUntil([&] { return coordinator.diagnostics().bufferedFrames == 0; }));
        ASSERT_TRUE(buffersAudio());
        report(jump);
        EXPECT_EQ(coordinator.diagnostics().bufferedFrames, 1);
    }
}

TEST_F(CoordinatorTest, TransportCommandsFollowTheSnapshotAndASeekStaysWithinTheTrack) {
    playOnDesk();
    coordinator.seek(5s);
    // The seek above sends nothing, as no duration is known yet. From here 100 s is the upper
    // bound, so -5 s becomes "seek 0" and 500 s becomes "seek 100".
    report(Event::TrackChanged{TrackMetadata{.duration = 100s}});
    report(Event::RepeatChanged{RepeatMode::one});
    coordinator.seek(-5s);
    coordinator.seek(500s);
    coordinator.togglePlayPause();
    coordinator.toggleShuffle();
    coordinator.toggleRepeat();
    // Once disconnected, a seek sends nothing, and the toggle that gave "pause" before now gives
    // "play".
    report(Event::Disconnected{});
    coordinator.seek(5s);
    coordinator.togglePlayPause();
    EXPECT_THAT(commands(), ElementsAre("seek 0", "seek 100", "pause", "shuffle 1", "repeat 0", "play"));
}

TEST_F(CoordinatorTest, AReceiverGetsTheFirstAndTheLastOfManyVolumesButNoEchoOfItsOwn) {
    playInKitchen();
    // Twelve values from 0.1 to 1.2 within 60 ms: the first goes out at once, and the others wait.
    // Only the last follows, limited to 1.
    for (int step = 1; step <= 12; ++step) {
        coordinator.setVolume(static_cast<float>(step) / 10);
        clock.advance(5ms);
    }
    EXPECT_THAT(commands(), ElementsAre("volume 0.1"));
    clock.advance(1s);
    EXPECT_THAT(commands(), ElementsAre("volume 1"));

    report(Event::ReceiverVolumeChanged{0.5F});
    // The first volume reported after Connected is ignored, so 0.5 stays the preferred one. The
    // same 0.75 reported again counts as a change and is passed on.
    report(Event::Connected{});
    report(Event::VolumeChanged{0.75F});
    EXPECT_THAT(commands(), IsEmpty());
    EXPECT_EQ(settings.preferredVolume(), 0.5F);
    report(Event::VolumeChanged{0.75F});
    EXPECT_THAT(commands(), ElementsAre("volume 0.75"));

    report(Event::Connected{});
    // The restart clears what Connected had set up, so the next reported volume counts.
    await(coordinator.restart());
    report(Event::VolumeChanged{0.5F});
    EXPECT_EQ(snapshot().volume, 0.5F) << "only an activation of this engine is ignored";
}

TEST_F(CoordinatorTest, AReceiverWhoseDialIsTurnedDuringADragIsLeftAtItsLevel) {
    playInKitchen();
    coordinator.setVolume(0.5F);
    coordinator.setVolume(0.9F);
    // 0.9 is still held back when the dial reports 0.3. The report discards it, so the clock
    // brings no second command.
    report(Event::ReceiverVolumeChanged{0.3F});
    clock.advance(1s);
    EXPECT_THAT(commands(), ElementsAre("volume 0.5"));
    EXPECT_EQ(snapshot().volume, 0.3F);
    EXPECT_EQ(settings.preferredVolume(), 0.3F);

    coordinator.setVolume(0.4F);
    EXPECT_THAT(commands(), ElementsAre("volume 0.4"));
}

TEST_F(CoordinatorTest, TheVolumeKeysStepAndMuteRemembersTheLevel) {
    start();
    coordinator.setVolume(0.5F);
    coordinator.setVolumeKeyShortcut(true, true);
    using enum MediaKey;
    // One step is 0.0625, so 0.5 becomes 0.5625, and releasing a key changes nothing. A mute press
    // with the third flag set does not toggle. Unmuting restores 0.5625, but after a volume-down
    // while muted it comes back at 0.25.
    const std::pair<MediaKeyPress, float> steps[] = {
        {{volumeUp, true}, 0.5625F}, {{volumeUp, false}, 0.5625F}, {{mute, true}, 0},
        {{mute, true, true}, 0},     {{mute, true}, 0.5625F},      {{mute, true}, 0},
        {{volumeDown, true}, 0},     {{mute, true}, 0.25F},
    };
    for (const auto& [press, level] : steps) {
        keys.pressed.send(press);
        EXPECT_EQ(snapshot().volume, level);
    }
    // Releasing ends the effect of the keys but leaves the setting switched on.
    coordinator.releaseVolumeKeyShortcut();
    keys.pressed.send({volumeUp, true});
    EXPECT_EQ(snapshot().volume, 0.25F);
    EXPECT_TRUE(settings.volumeKeyShortcut());
    EXPECT_THAT(commands(), IsEmpty()) << "there is no receiver to tell";
}

} // namespace
} // namespace larkmoor
