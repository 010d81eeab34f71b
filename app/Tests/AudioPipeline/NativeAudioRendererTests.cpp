/*
 * Runs the renderer against scripted outputs. The renderer moves audio from the ring to the output
 * as far as there is room, and the test plays the device by calling the listener that the renderer
 * handed over. Reports and audio are handled later, so the tests wait for a frame total or let the
 * event loop settle before they check. Frames are 4 bytes long throughout, except in the sample
 * buffer test at the end.
 */
#include "AudioPipeline/NativeAudioRenderer.h"
#include "Support/DrivenClock.h"
#include "Support/Waiting.h"

#include <atomic>

namespace larkmoor {
namespace {

using Event = AudioOutput::Event;

/// What a test sees and controls of one opened output.
struct Device {
    // The renderer's own listener; calling it is how a test lets the device speak.
    AudioOutput::Listener report;
    // Frames the device still takes. Enqueueing uses it up, and nothing gives it back unless the
    // test does.
    std::atomic<std::size_t> room = 1'000;
    std::atomic<float> gain = 0;
    std::atomic<bool> isOpen = true;
    std::atomic<int> drains = 0;
};

class ScriptedOutput final : public AudioOutput {
public:
    explicit ScriptedOutput(Device& device) : device_(device) {}
    ~ScriptedOutput() override { device_.isOpen = false; }

    std::size_t writableFrames() override { return device_.room; }
    void enqueue(std::span<const std::byte> frames) override { device_.room -= frames.size() / 4; }
    void drain() override { ++device_.drains; }
    void setPlaying(bool) override {}
    void flush() override {}
    void setGain(float gain) override { device_.gain = gain; }
    void setFormat(const AudioStreamFormat&) override {}

private:
    Device& device_;
};

class NativeAudioRendererTest : public testing::Test {
protected:
    Device& activate() {
        // The activation stays pending until the device reports that it has opened, so the report
        // has to come between this call and the wait.
        auto activation = renderer.activate(speakers);
        devices.back().report(Event::opened);
        EXPECT_TRUE(await(std::move(activation)));
        return devices.back();
    }

    void ingest(std::size_t frames) { renderer.ingest(std::vector<std::byte>(frames * 4)); }

    bool hasEnqueued(std::int64_t frames) {
        // The total runs on across devices: 1,000 frames on one and 1,000 on the next make 2,000.
        return waitUntil([&] { return renderer.diagnostics().framesEnqueued == frames; });
    }

    std::int64_t underrunsAfterStarving() {
        devices.back().report(Event::starved);
        settle();
        return renderer.diagnostics().underrunCount;
    }

    const LocalAudioDevice speakers{.uid = "speakers"};
    // A deque, because outputs and tests hold references to its elements, which stay valid when
    // another device is added at the end.
    std::deque<Device> devices;
    DrivenClock clock;
    PCMRingBuffer ring{10'000, 4};
    // Declared last and so destroyed first: its outputs still write to their Device when they go,
    // and it uses the ring and the clock.
    NativeAudioRenderer renderer{ring, AudioStreamFormat::castoraDefault, 400,
                                 [this](const QString&, const AudioStreamFormat&, float gain, auto listener) {
                                     // The gain is part of opening an output, so it is recorded
                                     // before setGain() is ever called.
                                     devices.emplace_back(std::move(listener)).gain = gain;
                                     return std::make_unique<ScriptedOutput>(devices.back());
                                 },
                                 clock};
};

TEST_F(NativeAudioRendererTest, RebindingKeepsTheRingAndTheVolumeButDeactivatingDropsTheAudio) {
    EXPECT_FALSE(renderer.play());
    // Beyond the range; the device opened later gets 1.0.
    renderer.setVolume(1.5F);
    EXPECT_EQ(renderer.appliedAmplitude(), std::nullopt);
    ingest(2'500);
    const Device& first = activate();
    // The device has room for 1,000 of the 2,500 frames, so 1,500 stay in the ring.
    ASSERT_TRUE(hasEnqueued(1'000));

    // A receiver is no local device. Refusing it must leave the current output open.
    EXPECT_EQ(await(renderer.activate(AirPlayReceiver())).error(), AudioRouteError::NoDeviceSelected{});
    EXPECT_TRUE(first.isOpen);

    EXPECT_EQ(activate().gain, 1.0F);
    EXPECT_FALSE(first.isOpen);
    // The second device takes another 1,000 of the frames that waited in the ring, which leaves
    // 500.
    ASSERT_TRUE(hasEnqueued(2'000));
    EXPECT_EQ(renderer.diagnostics().bufferedFrames, 500);

    renderer.deactivate();
    EXPECT_FALSE(devices.back().isOpen);
    EXPECT_EQ(renderer.activeRoute(), std::nullopt);
    EXPECT_EQ(renderer.diagnostics().bufferedFrames, 0);
}

TEST_F(NativeAudioRendererTest, OnlyStarvationWhilePlayingIsAnUnderrun) {
    activate();
    ASSERT_TRUE(renderer.play());
    EXPECT_EQ(underrunsAfterStarving(), 0) << "nothing has been played yet";

    ingest(10);
    ASSERT_TRUE(hasEnqueued(10));
    // After a flush, starvation does not count until new audio has been enqueued.
    renderer.flush();
    EXPECT_EQ(underrunsAfterStarving(), 0) << "a flush empties the output on purpose";

    ingest(10);
    ASSERT_TRUE(hasEnqueued(20));
    renderer.pause();
    EXPECT_EQ(underrunsAfterStarving(), 0);
    ASSERT_TRUE(renderer.play());
    // The frames enqueued before the pause are enough: once playing again, running out of them
    // counts.
    EXPECT_EQ(underrunsAfterStarving(), 1);
}

TEST_F(NativeAudioRendererTest, TheDeviceHearsWhenTheRingHasRunDry) {
    Device& device = activate();
    ingest(10);
    ASSERT_TRUE(hasEnqueued(10));
    EXPECT_EQ(device.drains, 1);

    ingest(2'000);
    // Room is left for only 990 of the 2,000 frames, so 1,010 stay in the ring and no drain is
    // due.
    ASSERT_TRUE(hasEnqueued(1'000));
    EXPECT_EQ(device.drains, 1) << "more is on its way";
    device.room = 2'000;
    device.report(Event::wantsData);
    // The remaining 1,010 now fit, giving 10 + 2,000 = 2,010, and the empty ring brings the second
    // drain.
    ASSERT_TRUE(hasEnqueued(2'010));
    EXPECT_EQ(device.drains, 2);
}

TEST_F(NativeAudioRendererTest, AFailureIsReportedOnceAndEndsWithItsBinding) {
    Recorder failures(renderer.failures());
    const Device& device = activate();
    device.report(Event::deviceLost);
    device.report(Event::failed);
    // The loss comes first and is the reason told; the failure behind it adds nothing.
    EXPECT_EQ(failures.take(), std::vector{RouteUnavailableReason::deviceDisappeared});
    EXPECT_FALSE(renderer.play());
    EXPECT_TRUE(renderer.diagnostics().rendererFailed);

    // This one is still on its way to the event loop when the next activation begins.
    device.report(Event::failed);
    activate();
    EXPECT_THAT(failures.take(), testing::IsEmpty());
    EXPECT_TRUE(renderer.play());
    EXPECT_FALSE(renderer.diagnostics().rendererFailed);
}

TEST_F(NativeAudioRendererTest, AnActivationFailsWhenRefusedUnansweredOrOvertaken) {
    auto refused = renderer.activate(speakers);
    devices.back().report(Event::failed);
    EXPECT_FALSE(await(std::move(refused)));

    auto unanswered = renderer.activate(speakers);
    // Long enough for the renderer to give up on a device that never answers, and to close it.
    clock.advance(10s);
    EXPECT_FALSE(await(std::move(unanswered)));
    EXPECT_FALSE(devices.back().isOpen);

    auto overtaken = renderer.activate(speakers);
    // This opens and answers a second device; the first one never reports. The earlier activation
    // fails, and the later one can play.
    activate();
    EXPECT_FALSE(await(std::move(overtaken)));
    EXPECT_TRUE(renderer.play());
}

TEST_F(NativeAudioRendererTest, AnAutomaticFlushEmptiesTheRing) {
    const Device& device = activate();
    ingest(2'000);
    // The device has thrown away what it held, so the renderer empties the ring as well and counts
    // the event.
    device.report(Event::flushedAutomatically);
    settle();
    EXPECT_EQ(renderer.automaticFlushes(), 1);
    EXPECT_EQ(renderer.diagnostics().bufferedFrames, 0);
}

TEST(SampleBufferFactoryTest, BuffersFollowOneAnotherAcrossErrorsAndFormats) {
    auto factory = SampleBufferFactory::make(AudioStreamFormat::castoraDefault).value();
    const auto make = [&](std::size_t bytes) { return factory.makeSampleBuffer(std::vector<std::byte>(bytes)); };
    // At 4 bytes a frame these are 4,410 frames, or 100 ms at 44,100 Hz. The next good buffer must
    // therefore start at 100 ms.
    EXPECT_EQ(make(17'640)->presentationTime, 0ms);
    EXPECT_EQ(make(17'642).error(), (SampleBufferFactory::FactoryError::PayloadNotFrameAligned{17'642, 4}));
    EXPECT_FALSE(make(0));

    // A format without channels is refused, and neither this nor the two failed buffers move the
    // timeline.
    EXPECT_FALSE(factory.changeFormat({.sampleRate = 44'100, .channelCount = 0}));
    EXPECT_EQ(factory.changeFormat({AudioStreamFormat::SampleFormat::float32Interleaved, 48'000, 2}), true);
    // Frames are now 8 bytes long, so this is 4,800 frames, another 100 ms at 48,000 Hz. Together
    // that makes the 0.2 s below.
    EXPECT_EQ(make(38'400)->presentationTime, 100ms);
    EXPECT_DOUBLE_EQ(factory.elapsedSeconds(), 0.2);

    factory.resetTimeline();
    EXPECT_EQ(make(8)->presentationTime, 0ms);
}

} // namespace
} // namespace larkmoor
