#pragma once

#include "AppCore/CoordinatorState.h"
#include "AudioPipeline/NativeAudioRenderer.h"
#include "IPCClient/AudioChannel.h"
#include "Routing/OutputRouteManager.h"

namespace larkmoor {

/// The road from the engine's audio socket to a local device.
class LocalAudio {
public:
    LocalAudio(CoordinatorState& state, CoreAudioDeviceProvider& devices, AudioOutputOpener openOutput,
               const AudioStreamFormat& format, double bufferedSeconds);

    PCMRingBuffer& buffer() { return renderer_.buffer(); }
    NativeAudioRenderer& renderer() { return renderer_; }
    const NativeAudioRenderer& renderer() const { return renderer_; }
    OutputRouteManaging& routeManager() { return routeManager_; }

    /// Connects the feed unless it is connected. One that ends by itself is tried again for two seconds.
    void connectFeed();
    void disconnectFeed();

    /// Does nothing without a working device, which the route's state already tells.
    void play();
    /// Keeps the format it has if this one cannot be played. Safe from any thread.
    void adopt(const AudioStreamFormat& format);
    /// Pauses and drops what is buffered.
    void silence();
    /// Pauses here at once, before the engine has paused, and drops what is buffered once it has: until then the engine
    /// counts the time as heard, and a ring emptied meanwhile would only be filled again with more of the same.
    void silenceAheadOfTheEngine();
    /// The engine has told where it paused.
    void enginePaused();
    /// Drops the audio from before a seek or a skip, and none from after it.
    void flushForJump();
    /// Lets go of the device, so that nothing is heard here until one is chosen again.
    void releaseDevice();
    /// Finishes once what is buffered has been heard, or has had its time.
    Task<> drain();

    /// At most how much of what the engine has made nobody has heard: what waits here or was dropped unheard.
    Duration unheard() const;
    /// At most how far the place that a paused engine tells is ahead of the listener.
    Duration unheardByTheEngine() const;
    /// What was dropped no longer leads up to the engine's position.
    void forgetDropped();

private:
    bool startChannel();
    void flushAtDiscontinuity();
    Task<> reconnectFeed();
    void reportFeedFailure();

    CoordinatorState& state_;
    const double sampleRate_;
    NativeAudioRenderer renderer_;
    OutputRouteManager routeManager_;
    Mailbox mailbox_;
    std::mutex discontinuityMutex_;
    /// How many frames had left the ring when the reader met the latest discontinuity.
    std::optional<std::int64_t> playedAtDiscontinuity_;
    std::unique_ptr<AudioChannel> channel_;
    /// Counts channels, so that the late news of one's end cannot close its successor.
    int channelNumber_ = 0;
    std::int64_t droppedFrames_ = 0;
    /// When this fell silent ahead of the engine, and when the engine then told where it paused.
    std::optional<Instant> silencedAt_;
    std::optional<Instant> pauseToldAt_;
    bool dropsOncePaused_ = false;
    TaskScope reconnecting_;
    TaskScope draining_;
};

} // namespace larkmoor
