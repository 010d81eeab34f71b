#pragma once

#include "audio/pacer.h"
#include "audio/router.h"
#include "castora_playback/audio_backend.h"
#include "ipc/audio.h"

#include <optional>

namespace corvane::audio {

constexpr std::size_t AIRPLAY_CHUNK_BYTES = airplay::packet_bytes;

/// The player's sink. It hands each buffer to the route of that moment and blocks until that takes it.
class TransportSink final : public castora_playback::Sink, public castora_playback::SinkAsBytes {
public:
    TransportSink(ipc::AudioWriter writer, std::shared_ptr<OutputRouter> router, castora_playback::AudioFormat format);

    castora_playback::SinkResult start() override;
    castora_playback::SinkResult stop() override;
    void finish() override;
    castora_playback::SinkResult write(const castora_playback::AudioPacket& packet,
                                       const castora_playback::Converter& converter) override;
    castora_playback::SinkResult write_bytes(base::ByteView bytes) override;
    void before_packet() override;
    std::optional<base::Duration> unplayed() const override;

private:
    castora_playback::SinkResult write_local(base::ByteView bytes);
    /// The bytes belong to that generation of the stream.
    castora_playback::SinkResult write_airplay(const AirPlayRoute& route, std::uint64_t generation,
                                               base::ByteView bytes);
    /// Whether the music still goes to that stream.
    bool routes_to(const AirPlayRoute& route) const;
    void discard_at_real_time(base::ByteView bytes);

    ipc::AudioWriter writer_;
    std::shared_ptr<OutputRouter> router_;
    castora_playback::AudioFormat format_;
    /// The start of the next AirPlay chunk, and the stream and generation that it belongs to. It outlasts a
    /// pause, which would otherwise leave a gap in the music.
    base::Bytes pending_;
    std::shared_ptr<const airplay::Controls> pending_stream_;
    std::uint64_t pending_generation_ = 0;
    /// The stream and its generation when the packet being written was taken: a flush asked for since then is
    /// later than that packet.
    std::shared_ptr<const airplay::Controls> taken_stream_;
    std::uint64_t taken_generation_ = 0;
    /// The local marks asked for when the packet being written was taken.
    std::optional<std::uint64_t> taken_discontinuities_;
    /// The last packet in 16-bit samples, kept so that a packet of the usual size costs no allocation.
    std::vector<std::int16_t> converted_;
    Pacer pacer_;
    bool warned_no_consumer_ = false;
    bool warned_unavailable_ = false;
};

} // namespace corvane::audio
