#include "decoder/codecs.h"

#include <fmt/format.h>

namespace castora_playback {
namespace {

std::unique_ptr<Decoder> make_decoder(Codec codec, FileCursor file) {
    switch (codec) {
    case Codec::Vorbis: return make_vorbis_decoder(std::move(file));
    case Codec::Mp3: return make_mp3_decoder(std::move(file));
    case Codec::Flac: return make_flac_decoder(std::move(file));
    }
    std::unreachable();
}

} // namespace

base::Result<> check_layout(long rate, long channels) {
    if (rate != sample_rate || channels < 1 || channels > 2) {
        return base::fail(base::Error::unimplemented(fmt::format("audio at {} Hz in {} channel(s)", rate, channels)));
    }
    return {};
}

base::Result<std::unique_ptr<Decoder>> Decoder::open(Codec codec, castora_audio::ByteSource& file,
                                                     std::uint64_t start_frame, std::stop_token stop) {
    auto decoder = make_decoder(codec, FileCursor(file, std::move(stop)));
    decoder->has_more_ = TRY(decoder->start_at(start_frame));
    return decoder;
}

base::Result<AudioPacket> Decoder::next_packet() {
    constexpr std::size_t full = packet_frames * channel_count;
    AudioPacket packet;
    packet.samples.reserve(full);
    packet.samples.assign(surplus_.begin(), surplus_.end());
    while (has_more_ && packet.samples.size() < full) {
        has_more_ = TRY(decode_into(packet.samples));
    }
    const std::size_t kept = std::min(packet.samples.size(), full);
    surplus_.assign(packet.samples.begin() + kept, packet.samples.end());
    packet.samples.resize(kept);
    return packet;
}

} // namespace castora_playback
