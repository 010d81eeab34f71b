#include "AppCore/LocalAudio.h"

#include "Diagnostics/Log.h"

namespace larkmoor {
namespace {

constexpr std::size_t framesPerBuffer = 4410;
constexpr int reconnectAttempts = 4;
constexpr Duration reconnectStep = 200ms;
constexpr Duration drainLimit = 5s;
/// What the device itself may still hold once the ring is empty.
constexpr Duration deviceTail = 250ms;
/// What the socket, its reader and the device hold besides a full ring.
constexpr Duration outsideTheRing = 350ms;
/// Longer than the news of a jump trails its mark in the audio.
constexpr double recentDiscontinuitySeconds = 1;
/// More than can still come ahead of the mark of a jump once the ring has room: the rest of the packet that the reader
/// holds, what it has read past that, the socket's buffer and the rest of the packet that the engine is sending, under
/// 60 KB in either sample format. A jump that the engine does not mark loses as much of its new audio.
constexpr std::size_t aheadOfTheMarkBytes = 64 * 1024;

/// A look at the ring beforehand would miss what the engine puts there in the meantime, which may be seconds.
std::int64_t framesFlushedBy(const PCMRingBuffer& ring, const std::function<void()>& action) {
    const auto flushedSoFar = [&] {
        const PCMRingBuffer::Metrics now = ring.metrics();
        return now.framesWritten - now.framesRead - now.bufferedFrames;
    };
    const std::int64_t before = flushedSoFar();
    action();
    return flushedSoFar() - before;
}

} // namespace

LocalAudio::LocalAudio(CoordinatorState& state, CoreAudioDeviceProvider& devices, AudioOutputOpener openOutput,
                       const AudioStreamFormat& format, double bufferedSeconds)
    : state_(state),
      sampleRate_(format.sampleRate),
      renderer_(format, bufferedSeconds, framesPerBuffer, std::move(openOutput), state.scheduler),
      routeManager_(devices, renderer_, state.scheduler),
      reconnecting_(state.scheduler),
      draining_(state.scheduler) {}

void LocalAudio::connectFeed() {
    reconnecting_.cancel();
    if (!channel_ && !startChannel()) {
        qCCritical(Log::audioIPC, "could not connect the audio channel");
        reportFeedFailure();
    }
}

void LocalAudio::disconnectFeed() {
    reconnecting_.cancel();
    channel_.reset();
    ++channelNumber_;
}

bool LocalAudio::startChannel() {
    const auto ended = [this, number = ++channelNumber_] {
        if (number == channelNumber_) {
            reconnectFeed();
        }
    };
    auto channel = std::make_unique<AudioChannel>(
        buffer(), AudioChannel::Callbacks{
                      .onFormat = [this](const AudioStreamFormat& format) { adopt(format); },
                      .onDiscontinuity = [this] { flushAtDiscontinuity(); },
                      .onEnded = [this, ended] { mailbox_.post(ended); },
                  });
    if (!channel->start(state_.engine->audioSocketPath())) {
        return false;
    }
    channel_ = std::move(channel);
    return true;
}

void LocalAudio::flushAtDiscontinuity() {
    const std::lock_guard lock(discontinuityMutex_);
    // A mark that ends the skipping has answered news that came before it, and is not that of the next jump.
    const bool isAnswer = buffer().skip(0) > 0;
    renderer_.flush();
    playedAtDiscontinuity_ = isAnswer ? std::nullopt : std::optional(buffer().metrics().framesRead);
}

void LocalAudio::flushForJump() {
    forgetDropped();
    // The engine also marks a jump in the audio. Flushing here only saves that mark the wait behind a full ring; if
    // it has just come, the ring already holds the new position. Should it have been another's, this one's follows.
    const std::lock_guard lock(discontinuityMutex_);
    const auto recentFrames = static_cast<std::int64_t>(sampleRate_ * recentDiscontinuitySeconds);
    if (!playedAtDiscontinuity_ || buffer().metrics().framesRead - *playedAtDiscontinuity_ > recentFrames) {
        // What is still on its way to the mark is as old as what the ring holds, and would be heard until the mark
        // came. Only a local device is sent marks.
        if (renderer_.activeRoute()) {
            buffer().skip(aheadOfTheMarkBytes / buffer().bytesPerFrame());
        }
        renderer_.flush();
    }
}

Task<> LocalAudio::reconnectFeed() {
    channel_.reset();
    for (int attempt = 1; attempt <= reconnectAttempts; ++attempt) {
        co_await reconnecting_.sleep(attempt * reconnectStep);
        if (startChannel()) {
            qCInfo(Log::audioIPC, "audio feed reconnected");
            co_return;
        }
    }
    qCCritical(Log::audioIPC, "could not reconnect the audio feed");
    reportFeedFailure();
}

void LocalAudio::reportFeedFailure() {
    state_.setConnection(ConnectionState::Failed{CorvaneError::ControlChannelUnavailable{}});
}

void LocalAudio::play() {
    if (renderer_.play()) {
        forgetDropped();
    }
}

void LocalAudio::adopt(const AudioStreamFormat& format) {
    std::ignore = renderer_.adopt(format);
}

void LocalAudio::silence() {
    renderer_.pause();
    droppedFrames_ += framesFlushedBy(buffer(), [this] { renderer_.flush(); });
}

void LocalAudio::silenceAheadOfTheEngine() {
    renderer_.pause();
    silencedAt_ = state_.scheduler.now();
    pauseToldAt_.reset();
    dropsOncePaused_ = true;
}

void LocalAudio::enginePaused() {
    if (std::exchange(dropsOncePaused_, false)) {
        silence();
    }
    if (silencedAt_ && !pauseToldAt_) {
        pauseToldAt_ = state_.scheduler.now();
    }
}

void LocalAudio::forgetDropped() {
    droppedFrames_ = 0;
    silencedAt_.reset();
    pauseToldAt_.reset();
}

void LocalAudio::releaseDevice() {
    droppedFrames_ += framesFlushedBy(buffer(), [this] { renderer_.deactivate(); });
    routeManager_.reset();
}

Duration LocalAudio::unheard() const {
    const auto frames = static_cast<double>(droppedFrames_ + renderer_.diagnostics().bufferedFrames);
    const std::chrono::duration<double> length(frames / sampleRate_);
    return frames > 0 ? std::chrono::ceil<Duration>(length) + outsideTheRing : 0ns;
}

Duration LocalAudio::unheardByTheEngine() const {
    // The engine counts what waits here as unheard, as long as the device plays it; what lay beyond the ring, in the
    // socket and in the device, it may take for heard, and so the time from when this fell silent until it paused.
    if (unheard() <= 0ns) {
        return 0ns;
    }
    const Duration late = silencedAt_ && pauseToldAt_ ? *pauseToldAt_ - *silencedAt_ : 0ns;
    return outsideTheRing + late;
}

Task<> LocalAudio::drain() {
    const Instant deadline = state_.scheduler.now() + drainLimit;
    while (state_.scheduler.now() < deadline && buffer().hasData()) {
        co_await draining_.sleep(25ms);
    }
    co_await draining_.sleep(deviceTail);
}

} // namespace larkmoor
