#pragma once

#include "Async/Completion.h"
#include "Async/EventStream.h"
#include "Async/Mailbox.h"
#include "Async/TaskScope.h"
#include "AudioPipeline/PCMRingBuffer.h"
#include "AudioPipeline/PumpThread.h"
#include "AudioPipeline/SampleBufferFactory.h"
#include "Contracts/AudioPipeline.h"
#include "Domain/VolumeCurve.h"
#include "Platform/AudioOutput.h"

namespace larkmoor {

/// Moves audio from the ring to one output device, on a thread that runs only when there is both audio and room.
/// Each activation begins paused and keeps the ring's audio. A failed output is never repaired: activate again.
class NativeAudioRenderer final : public AudioPipeline {
public:
    /// `buffer` must outlive the renderer.
    NativeAudioRenderer(PCMRingBuffer& buffer, const AudioStreamFormat& format, std::size_t framesPerBuffer,
                        AudioOutputOpener openOutput, Scheduler& scheduler);
    /// With a ring of its own, which holds `bufferedSeconds` of `format`.
    NativeAudioRenderer(const AudioStreamFormat& format, double bufferedSeconds, std::size_t framesPerBuffer,
                        AudioOutputOpener openOutput, Scheduler& scheduler);
    ~NativeAudioRenderer() override;

    PCMRingBuffer& buffer() { return buffer_; }

    AudioPipelineDiagnostics diagnostics() const override;
    Stream<RouteUnavailableReason>& failures() override { return failures_; }
    Task<std::expected<void, AudioRouteError>> activate(OutputRoute route) override;
    void deactivate() override;
    std::expected<void, AudioRouteError> play() override;
    void pause() override;
    void flush() override;

    /// A fraction from 0 to 1, kept across activations.
    void setVolume(float fraction);
    /// Plays what the ring gives from now on in this format. Safe from any thread.
    std::expected<void, SampleBufferFactory::FactoryError> adopt(const AudioStreamFormat& format);
    /// Writes into the ring, waiting for room. Safe from any thread.
    bool ingest(std::span<const std::byte> bytes) { return buffer_.write(bytes); }

    const std::optional<OutputRoute>& activeRoute() const { return currentRoute_; }
    int automaticFlushes() const { return automaticFlushCount_; }
    /// None while unbound.
    std::optional<float> appliedAmplitude() const;

private:
    /// What lasts for one activation.
    struct Binding {
        std::unique_ptr<AudioOutput> output;
        SampleBufferFactory factory;
        bool isPlaying = false;
        /// Running dry is an underrun only after audio has flowed: not at the start, nor after a flush.
        bool isFed = false;
        /// Enqueued since the device was last told that nothing follows.
        bool mayHoldBack = false;
        bool isRetired = false;
    };

    NativeAudioRenderer(std::unique_ptr<PCMRingBuffer> buffer, const AudioStreamFormat& format,
                        std::size_t framesPerBuffer, AudioOutputOpener openOutput, Scheduler& scheduler);

    bool bind(const QString& uid);
    void unbind();
    void pump();
    void dropBuffered();
    void report(AudioOutput::Event event, std::uint64_t activation);
    void handle(AudioOutput::Event event);
    void noteFailure(RouteUnavailableReason reason);

    std::unique_ptr<PCMRingBuffer> ownBuffer_;
    PCMRingBuffer& buffer_;
    const std::size_t framesPerBuffer_;
    const AudioOutputOpener openOutput_;

    // For the event loop's thread.
    std::optional<OutputRoute> currentRoute_;
    float volumeFraction_ = VolumeCurve::fallbackFraction;
    std::int64_t underrunCount_ = 0;
    int automaticFlushCount_ = 0;
    bool rendererDidFail_ = false;
    /// Exists while an activation waits for its device.
    std::optional<Completion<>> opening_;
    EventStream<RouteUnavailableReason> failures_;
    Mailbox mailbox_;

    /// Guards the next four, and is held for a whole run of the pump so that no flush lands in the middle of one.
    mutable std::mutex mutex_;
    std::optional<Binding> binding_;
    /// Raised whenever a binding ends, so that its late events are ignored.
    std::uint64_t activation_ = 0;
    AudioStreamFormat currentFormat_;
    std::int64_t framesEnqueued_ = 0;

    PumpThread pumpThread_{[this] { pump(); }};
    TaskScope scope_;
};

} // namespace larkmoor
