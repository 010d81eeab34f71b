#pragma once

#include "castora_audio/byte_source.h"
#include "castora_playback/audio_packet.h"

#include <memory>

namespace castora_playback {

enum class Codec { Vorbis, Mp3, Flac };

/// Turns a file into packets, front to back, on one thread. It blocks whenever the file does.
class Decoder {
public:
    /// 46 ms: the most old audio that can be on its way into the sink after a seek or a skip.
    static constexpr std::size_t packet_frames = 2048;

    /// Mono is doubled; another rate or more channels fail. A start past the end gives no audio.
    /// The file must outlive the decoder, whose calls fail soon after `stop` is requested.
    static base::Result<std::unique_ptr<Decoder>> open(Codec codec, castora_audio::ByteSource& file,
                                                       std::uint64_t start_frame, std::stop_token stop);

    virtual ~Decoder() = default;

    /// An empty packet at the end. A file that is damaged or cut short fails when that is reached.
    base::Result<AudioPacket> next_packet();

private:
    /// Reads the headers and moves to that frame. False when it is past the end.
    virtual base::Result<bool> start_at(std::uint64_t frame) = 0;
    /// Appends some stereo samples. False at the end.
    virtual base::Result<bool> decode_into(Samples& samples) = 0;

    Samples surplus_;
    bool has_more_ = false;
};

} // namespace castora_playback
