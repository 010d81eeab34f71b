/*
 * Takes decoded packets from the player, converts them and sends them wherever the router points
 * at that moment: to the local writer, to an AirPlay stream, or nowhere at the speed of playback.
 * before_packet notes the state of the output before a packet is made, and the next write uses
 * that note once. AirPlay takes whole chunks only, so pending_ keeps the remainder between writes,
 * together with the stream and generation it belongs to. finish sends the last remainder.
 */
#include "audio/pcm_sink.h"

#include "base/log.h"

#include <thread>

namespace corvane::audio {
namespace {

using castora_playback::SinkError;
using castora_playback::SinkResult;

constexpr base::Logger logger{"corvane::audio::pcm_sink"};
/// How long a write waits for a full stream before it looks whether the music still goes there.
constexpr std::chrono::milliseconds route_check_interval{20};

template <class Sample, class Allocator>
base::ByteView bytes_of(const std::vector<Sample, Allocator>& samples) {
    // Only a view: the samples must outlive its use. The temporaries in write() do, since they
    // last until the full expression has ended.
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * sizeof(Sample)};
}

} // namespace

TransportSink::TransportSink(ipc::AudioWriter writer, std::shared_ptr<OutputRouter> router,
                             castora_playback::AudioFormat format)
    : writer_(std::move(writer)), router_(std::move(router)), format_(format) {}

std::optional<base::Duration> TransportSink::unplayed() const {
    const Route route = router_->current();
    const auto* airplay = std::get_if<Route::AirPlay>(&route.value);
    if (!airplay || !airplay->unplayed) {
        return std::nullopt;
    }
    // The start of a chunk waits here for the rest of it.
    const std::int64_t waiting = pending_stream_ == airplay->controls ? pending_.size() / airplay::frame_bytes : 0;
    // Frames are treated as seconds and divided afterwards, which keeps the precision: 441 frames
    // become 441 s / 44100 = 10 ms.
    return airplay->unplayed() + base::Duration(std::chrono::seconds(waiting)) / airplay::sample_rate;
}

SinkResult TransportSink::start() {
    pacer_.restart();
    const Route route = router_->current();
    if (const auto* airplay = std::get_if<Route::AirPlay>(&route.value)) {
        airplay->controls->paused = false;
    }
    logger.info("PCM sink started");
    return {};
}

// Leaves pending_ alone, so the beginning of a chunk is still there when playback goes on.
SinkResult TransportSink::stop() {
    pacer_.restart();
    logger.info("PCM sink stopped");
    return {};
}

void TransportSink::finish() {
    const Route route = router_->current();
    const auto* airplay = std::get_if<Route::AirPlay>(&route.value);
    // The remainder goes out only if its stream is still the chosen one and nothing was
    // discontinued since. Otherwise it is old audio and is dropped.
    if (!pending_.empty() && airplay && airplay->controls == pending_stream_ &&
        airplay->controls->generation == pending_generation_) {
        // A packet is always whole, so silence makes up what no track will.
        pending_.resize(AIRPLAY_CHUNK_BYTES);
        // The chunk is already in pending_, so no new bytes are needed to send it.
        if (const auto sent = write_airplay(*airplay, pending_generation_, {}); !sent) {
            logger.warn("the end of the last track was not sent: {}", sent.error());
        }
    }
    pending_.clear();
}

SinkResult TransportSink::write(const castora_playback::AudioPacket& packet,
                                const castora_playback::Converter& converter) {
    using enum castora_playback::AudioFormat;
    const auto& samples = packet.samples;
    switch (format_) {
    case F64: return write_bytes(bytes_of(samples));
    case F32: return write_bytes(bytes_of(std::vector<float>(samples.begin(), samples.end())));
    case S32: return write_bytes(bytes_of(converter.f64_to_s32(samples)));
    case S24: return write_bytes(bytes_of(converter.f64_to_s24(samples)));
    case S24_3: return write_bytes(bytes_of(converter.f64_to_s24_3(samples)));
    case S16:
        // The buffer is a member so that its memory is used again for the next packet.
        converted_.resize(samples.size());
        converter.f64_to_s16(samples, converted_);
        return write_bytes(bytes_of(converted_));
    }
    std::unreachable();
}

void TransportSink::before_packet() {
    const Route route = router_->current();
    const auto* airplay = std::get_if<Route::AirPlay>(&route.value);
    // Without these notes, a packet decoded before a discontinuity but written after it would
    // carry the new generation and be played as new audio.
    taken_stream_ = airplay ? airplay->controls : nullptr;
    taken_generation_ = airplay ? airplay->controls->generation.load() : 0;
    taken_discontinuities_ = writer_.discontinuities();
}

SinkResult TransportSink::write_bytes(base::ByteView bytes) {
    const Route route = router_->current();
    // Emptied on use, so a write without a before_packet of its own, such as the one from
    // write_airplay, falls back to the current state.
    const auto taken = std::exchange(taken_stream_, nullptr);
    const auto discontinuities = std::exchange(taken_discontinuities_, std::nullopt);
    if (const auto* airplay = std::get_if<Route::AirPlay>(&route.value)) {
        // A generation means something only within its own stream. If the route has changed since
        // the note was taken, the new stream's current one applies.
        return write_airplay(
            *airplay, taken == airplay->controls ? taken_generation_ : airplay->controls->generation.load(), bytes);
    }
    // The remainder belonged to a stream that is no longer the output.
    pending_.clear();
    if (std::holds_alternative<Route::Local>(route.value)) {
        // The application would play it after the mark, as the start of what followed.
        if (discontinuities && *discontinuities != writer_.discontinuities()) {
            return {};
        }
        return write_local(bytes);
    }
    if (!std::exchange(warned_unavailable_, true)) {
        logger.warn("output unavailable; discarding PCM at realtime until an output is chosen");
    }
    discard_at_real_time(bytes);
    return {};
}

SinkResult TransportSink::write_local(base::ByteView bytes) {
    const auto consumed = writer_.write_frames(bytes);
    if (!consumed) {
        return base::fail(SinkError{SinkError::Kind::OnWrite, consumed.error().message});
    }
    // Nobody is listening. Waiting as long as the audio lasts keeps the decoder from racing
    // through the track.
    if (!*consumed) {
        if (!std::exchange(warned_no_consumer_, true)) {
            logger.warn("no audio consumer attached; discarding PCM at realtime until one connects");
        }
        discard_at_real_time(bytes);
    }
    return {};
}

SinkResult TransportSink::write_airplay(const AirPlayRoute& route, std::uint64_t generation, base::ByteView bytes) {
    // A chunk carries one generation, so audio from before and after a discontinuity must never
    // share one.
    if (pending_stream_ != route.controls || pending_generation_ != generation) {
        pending_.clear();
        pending_stream_ = route.controls;
        pending_generation_ = generation;
    }
    base::append(pending_, bytes);
    // Reads from pending_ in place, so pending_ must not change while the loop goes on; the
    // branches that clear it return at once.
    base::ByteReader chunks(pending_);
    while (const auto chunk = chunks.take(AIRPLAY_CHUNK_BYTES)) {
        airplay::PcmChunk item{generation, base::to_bytes(*chunk)};
        while (true) {
            // Waits in short steps, so that a full queue cannot hold the player once the route has
            // changed.
            const auto pushed = route.sender->push_for(item, route_check_interval);
            if (pushed == airplay::PcmQueue::Push::Done) {
                break;
            }
            // Looked at before Closed, so that a stream which ended because the listener moved
            // away is not reported as an error.
            if (!routes_to(route)) {
                // The listener has left this stream, which may never take it. What it has not taken goes where
                // the music now plays, however the stream ends; after a pause, playback goes back to what was
                // heard there and makes it again.
                const base::Bytes rest(pending_.begin() + (chunk->data() - pending_.data()), pending_.end());
                pending_.clear();
                return route.controls->paused ? SinkResult{} : write_bytes(rest);
            }
            if (pushed == airplay::PcmQueue::Push::Closed) {
                pending_.clear();
                return base::fail(SinkError{SinkError::Kind::NotConnected, "airplay stream stopped"});
            }
        }
        // Counts only chunks that the queue has accepted.
        ++route.controls->queued;
    }
    // The rest still points into pending_, so it is copied before the assignment replaces the
    // buffer.
    pending_ = base::to_bytes(chunks.rest());
    return {};
}

bool TransportSink::routes_to(const AirPlayRoute& route) const {
    const Route current = router_->current();
    const auto* airplay = std::get_if<Route::AirPlay>(&current.value);
    // The controls object identifies the stream, since a Route is read anew each time.
    return airplay && airplay->controls == route.controls;
}

void TransportSink::discard_at_real_time(base::ByteView bytes) {
    const auto& format = writer_.format();
    const std::chrono::seconds frames(bytes.size() / format.frame_size());
    // Dividing after the conversion keeps the fraction: 4800 frames at 48000 a second last 100 ms.
    const auto length = base::Duration(frames) / format.sample_rate;
    std::this_thread::sleep_until(pacer_.deadline(base::now(), length));
}

} // namespace corvane::audio
