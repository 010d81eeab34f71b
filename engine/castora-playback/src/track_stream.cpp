#include "track_stream.h"

#include "base/thread.h"

namespace castora_playback {

TrackStream::TrackStream(const LoadedTrack& track, std::uint32_t start_ms)
    : file_(track.file), packets_(std::make_shared<PacketQueue>(frames_in(start_ms))) {
    auto thread = base::start_thread("player-decode",
                                     [this, codec = track.codec, start_ms] { decode(codec, frames_in(start_ms)); });
    if (thread) {
        thread_ = std::move(*thread);
    } else {
        first_.sender.send(base::fail(thread.error()));
        packets_->push(base::fail(thread.error()), {});
    }
}

TrackStream::~TrackStream() {
    stop_.request_stop();
}

base::Task<base::Result<>> TrackStream::ready() {
    co_return *co_await first_.receiver.recv();
}

void TrackStream::decode(Codec codec, std::uint64_t start_frame) {
    const std::stop_token stop = stop_.get_token();
    const auto decoder = Decoder::open(codec, *file_, start_frame, stop);
    PacketQueue::Item item = decoder ? (*decoder)->next_packet() : base::fail(decoder.error());
    first_.sender.send(item ? base::Result<>() : base::fail(item.error()));
    while (!PacketQueue::is_last(item) && !stop.stop_requested()) {
        packets_->push(std::move(item), stop);
        item = (*decoder)->next_packet();
    }
    packets_->push(std::move(item), stop);
}

} // namespace castora_playback
