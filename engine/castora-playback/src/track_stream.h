#pragma once

#include "base/async/channel.h"
#include "castora_playback/track_loader.h"
#include "packet_queue.h"

#include <thread>

namespace castora_playback {

/// Decodes a track from one position on, a little ahead of the output, on a thread of its own. Only this thread ever
/// waits for the network. A seek is a new stream, so no decoder has to survive an interrupted read.
class TrackStream {
public:
    TrackStream(const LoadedTrack& track, std::uint32_t start_ms);
    /// Interrupts the thread and joins it.
    ~TrackStream();

    /// Waits for the first packet, or for the reason why there is none. For one caller, once.
    base::Task<base::Result<>> ready();

    const std::shared_ptr<PacketQueue>& packets() const { return packets_; }
    std::uint32_t position_ms() const { return milliseconds_in(packets_->position()); }

private:
    void decode(Codec codec, std::uint64_t start_frame);

    std::shared_ptr<castora_audio::ByteSource> file_;
    std::shared_ptr<PacketQueue> packets_;
    base::Channel<base::Result<>> first_ = base::make_channel<base::Result<>>();
    std::stop_source stop_;
    std::jthread thread_;
};

} // namespace castora_playback
