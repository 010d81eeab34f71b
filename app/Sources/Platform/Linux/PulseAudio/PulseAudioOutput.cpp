#include "Platform/Linux/PulseAudio/PulseAudioOutput.h"

#include "Platform/Linux/PulseAudio/PulseConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

namespace larkmoor {
namespace {

/// The server's default is 2 s, all of which a flush would cut off.
constexpr pa_usec_t latency = 100 * PA_USEC_PER_MSEC;
constexpr std::uint32_t serverDefault = UINT32_MAX;
/// How often a server may report another volume than the one it was given before the stream counts as failed.
constexpr int volumeAttempts = 3;
/// The silence after the end of the music is written while the server still has this much music left, and is as long.
/// It is more than a quantum of a server that plays in quanta, as PipeWire does: its quanta are no longer than the
/// latency that it derives from ours, 30 ms.
constexpr pa_usec_t tail = 40 * PA_USEC_PER_MSEC;
/// How long the silence waits even with less music left: audio that comes in pieces, as after a flush, may leave the
/// ring empty between two of them.
constexpr pa_usec_t patience = 10 * PA_USEC_PER_MSEC;

/// Servers that keep volumes in another form round them on the way back.
bool isClose(const pa_cvolume& reported, const pa_cvolume& wanted) {
    constexpr double toleranceDecibels = 0.01;
    if (reported.channels != wanted.channels) {
        return false;
    }
    for (std::uint8_t channel = 0; channel < wanted.channels; ++channel) {
        const pa_volume_t one = reported.values[channel];
        const pa_volume_t other = wanted.values[channel];
        if (one != other && (std::min(one, other) == PA_VOLUME_MUTED ||
                             std::abs(pa_sw_volume_to_dB(one) - pa_sw_volume_to_dB(other)) > toleranceDecibels)) {
            return false;
        }
    }
    return true;
}

pa_sample_spec sampleSpec(const AudioStreamFormat& format) {
    const bool isFloat = format.sampleFormat == AudioStreamFormat::SampleFormat::float32Interleaved;
    return {.format = isFloat ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE,
            .rate = static_cast<std::uint32_t>(format.sampleRate),
            .channels = static_cast<std::uint8_t>(format.channelCount)};
}

/// One stream on a connection of its own, so that a restarted server is simply met by the next output.
class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput(std::string sink, const AudioStreamFormat& format, float gain, Listener listener)
        : sink_(std::move(sink)),
          listener_(std::move(listener)),
          spec_(sampleSpec(format)),
          gain_(gain),
          connection_([this] { openStream(); }, [this] { end(Event::deviceLost); }) {
        const std::lock_guard lock(connection_);
        connection_.connect();
    }

    ~PulseAudioOutput() override {
        const std::lock_guard lock(connection_);
        hasEnded_ = true;
        closeStream();
    }

    std::size_t writableFrames() override {
        const std::lock_guard lock(connection_);
        return isReady() ? pa_stream_writable_size(stream_) / pa_frame_size(&spec_) : 0;
    }

    void enqueue(std::span<const std::byte> frames) override {
        const std::lock_guard lock(connection_);
        if (!isReady()) {
            return;
        }
        forgetTheEnd();
        write(frames);
    }

    /// A server that plays in fixed quanta keeps back the last part shorter than one until more comes. Waiting for it
    /// to say that it runs short is too late: by then it has played a quantum of silence in that part's place. Its own
    /// drain pads that part, but counts the padding as played, ahead of where the next write lands. So the end is
    /// followed by silence of our own, written while the server still has music to play, and only if nothing else
    /// has come by then.
    void drain() override {
        const std::lock_guard lock(connection_);
        awaitTheEnd();
    }

    void setPlaying(bool playing) override {
        const std::lock_guard lock(connection_);
        isPlaying_ = playing;
        applyPlaying();
    }

    void flush() override {
        // The server takes requests and audio in the order sent, so there is no need to wait for its answer.
        const std::lock_guard lock(connection_);
        forgetTheEnd();
        if (isReady()) {
            PulseConnection::detach(pa_stream_flush(stream_, nullptr, nullptr));
        }
    }

    void setGain(float gain) override {
        const std::lock_guard lock(connection_);
        gain_ = gain;
        applyGain();
    }

    void setFormat(const AudioStreamFormat& format) override {
        const std::lock_guard lock(connection_);
        spec_ = sampleSpec(format);
        if (stream_) {
            closeStream();
            openStream();
        }
    }

private:
    static PulseAudioOutput& from(void* data) { return *static_cast<PulseAudioOutput*>(data); }

    template <Event event>
    static void report(pa_stream*, void* data) {
        from(data).listener_(event);
    }

    bool isReady() const { return !hasEnded_ && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY; }

    /// With flat volumes a stream's volume is absolute and drags the sink's along, so ours is scaled by the sink's.
    pa_cvolume volumeOn(const pa_sink_info& sink) const {
        return volume((sink.flags & PA_SINK_FLAT_VOLUME) != 0 ? pa_cvolume_max(&sink.volume) : PA_VOLUME_NORM);
    }

    pa_cvolume volume(pa_volume_t base = PA_VOLUME_NORM) const {
        pa_cvolume result{};
        pa_cvolume_set(&result, spec_.channels, pa_sw_volume_multiply(pa_sw_volume_from_linear(gain_), base));
        return result;
    }

    void openStream() {
        if (hasEnded_) {
            return;
        }
        pa_channel_map channels{};
        pa_channel_map_init_extend(&channels, spec_.channels, PA_CHANNEL_MAP_WAVEEX);
        stream_ = pa_stream_new(connection_.context(), "Playback", &spec_, &channels);
        if (!stream_) {
            end(Event::failed);
            return;
        }
        pa_stream_set_state_callback(stream_, [](pa_stream*, void* data) { from(data).streamStateChanged(); }, this);
        pa_stream_set_write_callback(
            stream_, [](pa_stream*, std::size_t, void* data) { from(data).listener_(Event::wantsData); }, this);
        pa_stream_set_underflow_callback(stream_, report<Event::starved>, this);
        pa_stream_set_overflow_callback(stream_, report<Event::flushedAutomatically>, this);
        pa_stream_set_buffer_attr_callback(stream_, report<Event::configurationChanged>, this);
        // A server that moves the stream although we forbid it must not get to play on another device.
        pa_stream_set_moved_callback(stream_, [](pa_stream*, void* data) { from(data).diagnoseFailure(); }, this);

        // One frame is enough to start: with more, the last few milliseconds of a track would wait for ever.
        const pa_buffer_attr buffer{.maxlength = serverDefault,
                                    .tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(latency, &spec_)),
                                    .prebuf = static_cast<std::uint32_t>(pa_frame_size(&spec_)),
                                    .minreq = serverDefault,
                                    .fragsize = serverDefault};
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED |
                                                          PA_STREAM_ADJUST_LATENCY | PA_STREAM_RELATIVE_VOLUME);
        const pa_cvolume initial = volume();
        if (pa_stream_connect_playback(stream_, sink_.c_str(), &buffer, flags, &initial, nullptr) < 0) {
            end(Event::failed);
        }
    }

    void write(std::span<const std::byte> bytes) {
        if (pa_stream_write(stream_, bytes.data(), bytes.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            end(Event::failed);
        }
    }

    void awaitTheEnd() {
        forgetTheEnd();
        isLastWritten_ = true;
        askForTheTimeLeft();
    }

    void forgetTheEnd() {
        isLastWritten_ = false;
        if (timingQuery_) {
            pa_operation_cancel(timingQuery_);
            pa_operation_unref(std::exchange(timingQuery_, nullptr));
        }
        if (tailTimer_) {
            pa_mainloop_api* api = connection_.api();
            api->time_free(std::exchange(tailTimer_, nullptr));
        }
    }

    /// A paused stream plays nothing, so it is asked again once it plays.
    void askForTheTimeLeft() {
        if (!isReady() || !isLastWritten_ || pa_stream_is_corked(stream_) != 0) {
            return;
        }
        timingQuery_ = pa_stream_update_timing_info(
            stream_,
            [](pa_stream* stream, int success, void* data) {
                auto& self = from(data);
                pa_operation_unref(std::exchange(self.timingQuery_, nullptr));
                const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
                if (timing && self.isReady() && self.isLastWritten_) {
                    self.planTheTail(*timing);
                }
            },
            this);
    }

    /// Nothing is kept back once everything is played. A flush on its way leaves the count unknown: then little is
    /// left.
    void planTheTail(const pa_timing_info& timing) {
        const bool isKnown = timing.write_index_corrupt == 0 && timing.read_index_corrupt == 0;
        const std::int64_t queued = timing.write_index - timing.read_index;
        if (isKnown && queued <= 0) {
            return;
        }
        const pa_usec_t left = isKnown ? pa_bytes_to_usec(static_cast<std::uint64_t>(queued), &spec_) : 0;
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), std::max(left, tail + patience) - tail);
        pa_mainloop_api* api = connection_.api();
        tailTimer_ = api->time_new(
            api, &when,
            [](pa_mainloop_api* api, pa_time_event* timer, const timeval*, void* data) {
                auto& self = from(data);
                api->time_free(timer);
                self.tailTimer_ = nullptr;
                if (self.isReady() && std::exchange(self.isLastWritten_, false)) {
                    self.write(std::vector<std::byte>(pa_usec_to_bytes(tail, &self.spec_)));
                }
            },
            this);
    }

    void closeStream() {
        // Their answers would be taken for the next stream's.
        forgetTheEnd();
        if (volumeStep_) {
            pa_operation_cancel(volumeStep_);
            pa_operation_unref(std::exchange(volumeStep_, nullptr));
        }
        volumeStage_ = VolumeStage::none;
        volumeRefusals_ = 0;
        if (!stream_) {
            return;
        }
        for (const auto clear :
             {pa_stream_set_state_callback, pa_stream_set_underflow_callback, pa_stream_set_overflow_callback,
              pa_stream_set_buffer_attr_callback, pa_stream_set_moved_callback}) {
            clear(stream_, nullptr, nullptr);
        }
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
            // Only a stream that the server has confirmed can be disconnected.
            pa_stream_set_state_callback(stream_, [](pa_stream* late, void*) { pa_stream_disconnect(late); }, nullptr);
        } else {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(std::exchange(stream_, nullptr));
    }

    void streamStateChanged() {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            diagnoseFailure();
        } else if (isReady()) {
            const char* device = pa_stream_get_device_name(stream_);
            if (!device || sink_ != device) {
                diagnoseFailure();
                return;
            }
            confirmVolume();
        }
    }

    /// A stream stays corked until its volume is confirmed.
    void applyPlaying() {
        if (isReady() && volumeStage_ == VolumeStage::confirmed && (pa_stream_is_corked(stream_) == 1) == isPlaying_) {
            PulseConnection::detach(pa_stream_cork(stream_, !isPlaying_, nullptr, nullptr));
            if (isLastWritten_) {
                awaitTheEnd();
            }
        }
    }

    /// Some servers ignore the volume that a stream connects with, so a new stream plays only once the server reports
    /// the volume that it was then given: the level heard is the level shown from the first sample on.
    void confirmVolume() {
        volumeStage_ = VolumeStage::readingSink;
        takeVolumeStep(pa_context_get_sink_info_by_name(
            connection_.context(), sink_.c_str(),
            [](pa_context* context, const pa_sink_info* sink, int, void* data) {
                auto& self = from(data);
                if (self.volumeStage_ != VolumeStage::readingSink) {
                    return;
                }
                if (!sink) {
                    // The sink has gone, which the stream's end tells.
                    self.volumeStage_ = VolumeStage::none;
                    return;
                }
                self.confirmingGain_ = self.gain_;
                self.confirmingVolume_ = self.volumeOn(*sink);
                self.volumeStage_ = VolumeStage::setting;
                self.takeVolumeStep(pa_context_set_sink_input_volume(
                    context, pa_stream_get_index(self.stream_), &self.confirmingVolume_,
                    [](pa_context* context, int, void* data) {
                        auto& self = from(data);
                        if (self.volumeStage_ != VolumeStage::setting) {
                            return;
                        }
                        self.volumeStage_ = VolumeStage::checking;
                        self.takeVolumeStep(pa_context_get_sink_input_info(
                            context, pa_stream_get_index(self.stream_),
                            [](pa_context*, const pa_sink_input_info* input, int, void* data) {
                                if (from(data).volumeStage_ == VolumeStage::checking) {
                                    from(data).volumeReported(input);
                                }
                            },
                            data));
                    },
                    data));
            },
            this));
    }

    void volumeReported(const pa_sink_input_info* input) {
        if (!input) {
            volumeStage_ = VolumeStage::none;
            return;
        }
        if (!isClose(input->volume, confirmingVolume_)) {
            if (++volumeRefusals_ == volumeAttempts) {
                end(Event::failed);
            } else {
                confirmVolume();
            }
            return;
        }
        if (gain_ != confirmingGain_) {
            confirmVolume();
            return;
        }
        volumeStage_ = VolumeStage::confirmed;
        appliedGain_ = gain_;
        applyPlaying();
        if (!std::exchange(hasOpened_, true)) {
            listener_(Event::opened);
        }
    }

    /// Lets go of the previous step, whose late answers are then ignored by their stage.
    void takeVolumeStep(pa_operation* operation) {
        if (volumeStep_) {
            pa_operation_unref(volumeStep_);
        }
        volumeStep_ = operation;
    }

    void applyGain() {
        if (!isReady() || volumeStage_ != VolumeStage::confirmed || appliedGain_ == gain_) {
            return;
        }
        const auto apply = [](pa_context* context, const pa_sink_info* sink, int, void* data) {
            auto& self = from(data);
            if (sink && self.isReady()) {
                const pa_cvolume volume = self.volumeOn(*sink);
                PulseConnection::detach(pa_context_set_sink_input_volume(context, pa_stream_get_index(self.stream_),
                                                                         &volume, nullptr, nullptr));
            }
        };
        appliedGain_ = gain_;
        PulseConnection::detach(pa_context_get_sink_info_by_name(connection_.context(), sink_.c_str(), apply, this));
    }

    /// The server ends a stream in the same way whether its sink went or somebody killed it.
    void diagnoseFailure() {
        closeStream();
        const auto conclude = [](pa_context*, const pa_sink_info* sink, int, void* data) {
            from(data).end(sink ? Event::failed : Event::deviceLost);
        };
        if (connection_.isReady()) {
            PulseConnection::detach(
                pa_context_get_sink_info_by_name(connection_.context(), sink_.c_str(), conclude, this));
        } else {
            end(Event::deviceLost);
        }
    }

    void end(Event cause) {
        if (!std::exchange(hasEnded_, true)) {
            listener_(cause);
        }
    }

    const std::string sink_;
    const Listener listener_;
    pa_sample_spec spec_;
    float gain_;
    float appliedGain_ = 0;
    bool isPlaying_ = false;
    bool hasOpened_ = false;
    bool hasEnded_ = false;
    /// Nothing has been written since the renderer said that nothing follows.
    bool isLastWritten_ = false;
    enum class VolumeStage { none, readingSink, setting, checking, confirmed };
    VolumeStage volumeStage_ = VolumeStage::none;
    pa_operation* volumeStep_ = nullptr;
    float confirmingGain_ = 0;
    pa_cvolume confirmingVolume_{};
    int volumeRefusals_ = 0;
    pa_stream* stream_ = nullptr;
    pa_operation* timingQuery_ = nullptr;
    /// Until the silence after the end is due.
    pa_time_event* tailTimer_ = nullptr;
    /// Last, so that its thread ends before the rest goes.
    PulseConnection connection_;
};

} // namespace

std::unique_ptr<AudioOutput> openPulseAudioOutput(const QString& uid, const AudioStreamFormat& format, float gain,
                                                  AudioOutput::Listener listener) {
    return std::make_unique<PulseAudioOutput>(uid.toStdString(), format, gain, std::move(listener));
}

} // namespace larkmoor
