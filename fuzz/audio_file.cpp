// Input: a byte that picks the codec, one that gives the start in steps of 1024 frames, and the plain file.

#include "castora_audio/decrypted_file.h"
#include "castora_audio/memory_file.h"
#include "castora_playback/convert.h"
#include "castora_playback/decoder.h"
#include "support/harness.h"

#include <ogg/ogg.h>

using namespace castora_audio;
using namespace castora_playback;

namespace {

/// Without this the decoder would drop every page that was changed, unread.
void mend_ogg_checksums(std::span<std::uint8_t> file) {
    constexpr std::size_t fixed_header = 27;
    while (file.size() >= fixed_header && base::as_text(file).starts_with("OggS")) {
        const std::size_t header = fixed_header + file[fixed_header - 1];
        std::size_t size = header;
        for (std::size_t segment = fixed_header; segment < std::min(header, file.size()); ++segment) {
            size += file[segment];
        }
        if (size > file.size()) {
            return;
        }
        ogg_page page{file.data(), static_cast<long>(header), file.data() + header, static_cast<long>(size - header)};
        ogg_page_checksum_set(&page);
        file = file.subspan(size);
    }
}

/// The file as the player gets it: encrypted, behind a header that does not end on a cipher block.
DecryptedFile as_delivered(base::ByteView plain) {
    constexpr base::ByteArray<16> key{};
    constexpr base::ByteArray<167> header{};
    auto bytes = base::concat(header, plain);
    // The cipher is its own inverse.
    DecryptedFile(std::make_unique<MemoryFile>(bytes), key, 0).read_at(0, bytes, {}).value();
    return {std::make_unique<MemoryFile>(std::move(bytes)), key, header.size()};
}

} // namespace

void fuzz::exercise(Input input) {
    constexpr std::array codecs{Codec::Vorbis, Codec::Mp3, Codec::Flac};
    // A few bytes can stand for hours of silence.
    constexpr int max_packets = 16;
    if (input.size() < 2) {
        return;
    }
    auto plain = base::to_bytes(input.subspan(2));
    mend_ogg_checksums(plain);
    auto file = as_delivered(plain);

    const auto decoder = Decoder::open(codecs[input[0] % codecs.size()], file, std::uint64_t{input[1]} * 1024, {});
    bool ended = false;
    for (int count = 0; decoder && count < max_packets; ++count) {
        const auto packet = (*decoder)->next_packet();
        if (!packet) {
            return;
        }
        const auto& samples = packet->samples;
        require(samples.size() % channel_count == 0 && packet->frames() <= Decoder::packet_frames,
                "a packet is whole frames, and no more than fit");
        require(!ended || samples.empty(), "only the last packet is short");
        ended = packet->frames() < Decoder::packet_frames;
        std::ignore = Converter().f64_to_s16(samples);
    }
}
