/*
 * Feeds one output device from the ring on a pump thread, and deals with the device's events on
 * the event loop. activate() binds an output and waits for it to open. pump() is woken when the
 * ring gets data or the device wants more, and moves audio until either side has nothing left to
 * give. Other events travel through the mailbox to handle(), unless activation_ has changed and
 * their binding is gone. A failed binding is retired, which stops the pump, and stays in place
 * until unbind().
 */
#include "AudioPipeline/NativeAudioRenderer.h"

#include "Diagnostics/Log.h"

#include <numeric>

namespace larkmoor {
namespace {

/// Long enough for a sleeping Bluetooth device.
constexpr Duration openingLimit = 10s;

std::unexpected<AudioRouteError> rendererFailed() {
    return std::unexpected<AudioRouteError>(AudioRouteError::RendererFailed{});
}

} // namespace

NativeAudioRenderer::NativeAudioRenderer(PCMRingBuffer& buffer, const AudioStreamFormat& format,
                                         std::size_t framesPerBuffer, AudioOutputOpener openOutput,
                                         Scheduler& scheduler)
    : buffer_(buffer),
      framesPerBuffer_(framesPerBuffer),
      openOutput_(std::move(openOutput)),
      currentFormat_(format),
      scope_(scheduler) {
    // Connected in the body, once the pump thread exists. The destructor disconnects it before the
    // members go, since a ring passed in outlives the renderer.
    buffer_.onDataAvailable(pumpThread_.waker());
}

// At 48,000 frames a second, 0.5 buffered seconds give a ring of 24,000 frames; a fraction of a
// frame is cut off.
NativeAudioRenderer::NativeAudioRenderer(const AudioStreamFormat& format, double bufferedSeconds,
                                         std::size_t framesPerBuffer, AudioOutputOpener openOutput,
                                         Scheduler& scheduler)
    : NativeAudioRenderer(std::make_unique<PCMRingBuffer>(static_cast<std::size_t>(format.sampleRate * bufferedSeconds),
                                                          format.bytesPerFrame()),
                          format, framesPerBuffer, std::move(openOutput), scheduler) {}

NativeAudioRenderer::NativeAudioRenderer(std::unique_ptr<PCMRingBuffer> buffer, const AudioStreamFormat& format,
                                         std::size_t framesPerBuffer, AudioOutputOpener openOutput,
                                         Scheduler& scheduler)
    : NativeAudioRenderer(*buffer, format, framesPerBuffer, std::move(openOutput), scheduler) {
    // Moving the pointer leaves the ring where it is, so the reference already stored in buffer_
    // stays valid.
    ownBuffer_ = std::move(buffer);
}

NativeAudioRenderer::~NativeAudioRenderer() {
    buffer_.onDataAvailable(nullptr);
    unbind();
}

AudioPipelineDiagnostics NativeAudioRenderer::diagnostics() const {
    const std::lock_guard lock(mutex_);
    const PCMRingBuffer::Metrics ring = buffer_.metrics();
    // The ring's own underruns are left out: a short read is how the pump finds that it has caught up.
    return {.format = currentFormat_,
            .bufferedFrames = ring.bufferedFrames,
            .bufferCapacityFrames = ring.capacityFrames,
            .underrunCount = underrunCount_,
            .overrunCount = ring.droppedFrames,
            .framesEnqueued = framesEnqueued_,
            .flushCount = ring.flushCount,
            .producerStallCount = ring.producerStallCount,
            .discardedFrames = ring.discardedFrames,
            .isDiscarding = ring.isDiscarding,
            .rendererFailed = rendererDidFail_};
}

Task<std::expected<void, AudioRouteError>> NativeAudioRenderer::activate(OutputRoute route) {
    const std::optional<QString> uid = route.deviceUID();
    if (!uid) {
        co_return std::unexpected<AudioRouteError>(AudioRouteError::NoDeviceSelected{});
    }
    unbind();
    if (!bind(*uid)) {
        co_return rendererFailed();
    }
    rendererDidFail_ = false;
    // Another activate() or a deactivate() may run during the wait, and both raise activation_
    // through unbind(). If it differs afterwards, this call no longer owns the binding and must
    // leave it alone.
    const std::uint64_t activation = activation_;
    const bool isAnswered = (co_await scope_.wait(opening_.emplace().wait(), openingLimit)).has_value();
    if (activation != activation_) {
        co_return rendererFailed();
    }
    // Either the device did not answer within the limit, or noteFailure() recorded a failure and
    // ended the wait. Setting the flag makes the first case show in diagnostics() too.
    if (!isAnswered || rendererDidFail_) {
        rendererDidFail_ = true;
        unbind();
        co_return rendererFailed();
    }
    opening_.reset();
    currentRoute_ = route;
    // The ring may hold audio from before the activation, so the pump is woken without waiting for
    // new data.
    pumpThread_.waker()();
    qCInfo(Log::audioRenderer, "renderer activated on %s", qUtf8Printable(*uid));
    co_return std::expected<void, AudioRouteError>();
}

void NativeAudioRenderer::deactivate() {
    unbind();
    // Unlike a new activation, which keeps the ring's audio, this drops it.
    buffer_.flush();
    currentRoute_.reset();
}

std::expected<void, AudioRouteError> NativeAudioRenderer::play() {
    const std::lock_guard lock(mutex_);
    // A retired output cannot be started again; the caller has to activate first.
    if (!binding_ || binding_->isRetired) {
        return rendererFailed();
    }
    binding_->isPlaying = true;
    binding_->output->setPlaying(true);
    return {};
}

void NativeAudioRenderer::pause() {
    const std::lock_guard lock(mutex_);
    if (binding_) {
        binding_->isPlaying = false;
        binding_->output->setPlaying(false);
    }
}

void NativeAudioRenderer::flush() {
    dropBuffered();
    qCInfo(Log::audioRenderer, "pipeline flushed");
}

void NativeAudioRenderer::setVolume(float fraction) {
    // Stored even while unbound, because bind() opens the next output with it.
    volumeFraction_ = VolumeCurve::clamped(fraction);
    const std::lock_guard lock(mutex_);
    if (binding_) {
        binding_->output->setGain(VolumeCurve::amplitude(volumeFraction_));
    }
}

std::expected<void, SampleBufferFactory::FactoryError> NativeAudioRenderer::adopt(const AudioStreamFormat& format) {
    const std::lock_guard lock(mutex_);
    if (format == currentFormat_) {
        return {};
    }
    qCInfo(Log::audioRenderer, "audio format changed");
    currentFormat_ = format;
    if (binding_) {
        if (const auto changed = binding_->factory.changeFormat(format); !changed) {
            return std::unexpected(changed.error());
        }
        binding_->output->setFormat(format);
    }
    return {};
}

std::optional<float> NativeAudioRenderer::appliedAmplitude() const {
    const std::lock_guard lock(mutex_);
    return binding_ ? std::optional(VolumeCurve::amplitude(volumeFraction_)) : std::nullopt;
}

bool NativeAudioRenderer::bind(const QString& uid) {
    const std::lock_guard lock(mutex_);
    const auto factory = SampleBufferFactory::make(currentFormat_);
    if (!factory) {
        qCCritical(Log::audioRenderer, "%s", qUtf8Printable(factory.error().description()));
        return false;
    }
    // The listener leaves the binding alone and only wakes the pump or posts to the mailbox. The
    // captured activation_ ties its events to this binding.
    auto listener = [this, wake = pumpThread_.waker(), activation = activation_](AudioOutput::Event event) {
        if (event == AudioOutput::Event::wantsData) {
            wake();
        } else {
            report(event, activation);
        }
    };
    binding_.emplace(openOutput_(uid, currentFormat_, VolumeCurve::amplitude(volumeFraction_), std::move(listener)),
                     *factory);
    return true;
}

void NativeAudioRenderer::unbind() {
    if (opening_) {
        opening_->finish();
        opening_.reset();
    }
    const std::lock_guard lock(mutex_);
    binding_.reset();
    // Tells an activate() that is still waiting, and events already in the mailbox, that their
    // binding is gone.
    ++activation_;
}

void NativeAudioRenderer::pump() {
    const std::lock_guard lock(mutex_);
    while (binding_ && !binding_->isRetired) {
        // The ring keeps its frame size whatever the format, so take whole frames of both.
        const auto bytesPerFrame = static_cast<std::size_t>(binding_->factory.format().bytesPerFrame());
        // Room is counted in bytes, then cut to a multiple of both frame sizes. With 100 writable
        // frames of 8 bytes and a ring of 6-byte frames, 800 bytes become 792 (a multiple of 24):
        // 132 frames from the ring, 99 for the device.
        std::size_t room = std::min(binding_->output->writableFrames(), framesPerBuffer_) * bytesPerFrame;
        room -= room % std::lcm(bytesPerFrame, buffer_.bytesPerFrame());
        // Comes before the check for room, because the drain is due even when the device is full.
        if (!buffer_.hasData()) {
            // The exchange drains once per dry spell, however often the pump is woken.
            if (std::exchange(binding_->mayHoldBack, false)) {
                // The engine's audio has ended, or is late. Either way, what the device holds back is due.
                binding_->output->drain();
            }
            return;
        }
        // A wantsData event wakes the pump again.
        if (room == 0) {
            return;
        }
        std::vector<std::byte> bytes = buffer_.read(room / buffer_.bytesPerFrame());
        if (bytes.empty()) {
            return;
        }
        const auto samples = binding_->factory.makeSampleBuffer(std::move(bytes));
        if (!samples) {
            // Retiring it here stops the pump at once. The report reaches noteFailure() on the
            // event loop, which tells whoever is waiting or subscribed.
            binding_->isRetired = true;
            report(AudioOutput::Event::failed, activation_);
            return;
        }
        binding_->output->enqueue(samples->bytes);
        binding_->isFed = true;
        binding_->mayHoldBack = true;
        framesEnqueued_ += samples->frameCount;
    }
}

// Ring, output and timeline are cleared under one lock, so the pump cannot slip old audio in
// between. With both flags down, the silence that follows counts as no underrun and asks for no
// drain.
void NativeAudioRenderer::dropBuffered() {
    const std::lock_guard lock(mutex_);
    buffer_.flush();
    if (binding_) {
        binding_->output->flush();
        binding_->factory.resetTimeline();
        binding_->isFed = false;
        binding_->mayHoldBack = false;
    }
}

void NativeAudioRenderer::report(AudioOutput::Event event, std::uint64_t activation) {
    // The comparison runs on the event loop, where unbind() changes activation_, so it needs no
    // lock. A match also means that binding_ exists, which handle() and noteFailure() rely on.
    mailbox_.post([this, event, activation] {
        if (activation == activation_) {
            handle(event);
        }
    });
}

void NativeAudioRenderer::handle(AudioOutput::Event event) {
    using enum AudioOutput::Event;
    switch (event) {
    case opened:
        if (opening_) {
            opening_->finish();
        }
        break;
    case wantsData: break;
    case starved: {
        const std::lock_guard lock(mutex_);
        // Counts when playback is on and the ring is empty too. Clearing isFed keeps repeated
        // events from counting again until the pump has enqueued more.
        if (binding_->isPlaying && !buffer_.hasData() && std::exchange(binding_->isFed, false)) {
            ++underrunCount_;
        }
        break;
    }
    case flushedAutomatically:
        ++automaticFlushCount_;
        dropBuffered();
        qCCritical(Log::audioRenderer, "renderer flushed automatically; re-priming");
        break;
    case configurationChanged: qCInfo(Log::audioRenderer, "renderer output configuration changed"); break;
    case deviceLost: noteFailure(RouteUnavailableReason::deviceDisappeared); break;
    case failed: noteFailure(RouteUnavailableReason::rendererFailed); break;
    }
}

void NativeAudioRenderer::noteFailure(RouteUnavailableReason reason) {
    // Later failures of the same activation are ignored; activate() lowers the flag after binding
    // a new output.
    if (std::exchange(rendererDidFail_, true)) {
        return;
    }
    qCCritical(Log::audioRenderer, "renderer failed; it must be rebuilt, not rebound");
    {
        const std::lock_guard lock(mutex_);
        binding_->isRetired = true;
    }
    // While activate() waits, it returns the failure to its own caller, so nothing is sent.
    // Afterwards nobody waits, and the subscribers are told.
    if (opening_) {
        opening_->finish();
    } else {
        failures_.send(reason);
    }
}

} // namespace larkmoor
