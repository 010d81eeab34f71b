/*
 * Turns bytes that arrive in arbitrary pieces into checked audio packets. append() adds them to
 * the buffer; nextFrame() parses the header at consumed_, waits for the whole payload, copies it
 * out and moves consumed_ on. One append() may complete several packets, so nextFrame() has to be
 * called until it gives none or an error.
 */
#include "AudioPipeline/AudioFrameDecoder.h"

#include <QtEndian>

namespace larkmoor {

namespace {

using HeaderBytes = std::span<const std::byte, AudioFrameDecoder::headerBytes>;

// Reads a little-endian value at a fixed place; a field that would reach past the header does not
// compile.
template <typename Integer, std::size_t offset>
Integer field(HeaderBytes header) {
    return qFromLittleEndian<Integer>(header.subspan<offset, sizeof(Integer)>().data());
}

std::expected<AudioFrameHeader, AudioFrameError> parseHeader(HeaderBytes header) {
    const auto version = field<quint16, 4>(header);
    const auto formatCode = field<quint8, 6>(header);
    const auto channels = field<quint8, 7>(header);
    const auto rate = field<quint32, 8>(header);
    const auto frameCount = field<quint32, 12>(header);

    // Checked before the other fields, so that a misaligned stream is reported as such and not as
    // whichever field looks wrong.
    if (field<quint32, 0>(header) != AudioFrameDecoder::magic) {
        return std::unexpected(AudioFrameError::BadMagic{});
    }
    if (version != AudioFrameDecoder::supportedVersion) {
        return std::unexpected(AudioFrameError::UnsupportedVersion{version});
    }
    // Code 0 means 16-bit integer samples and 1 means 32-bit float, both interleaved.
    if (formatCode > 1) {
        return std::unexpected(AudioFrameError::UnsupportedSampleFormat{formatCode});
    }
    if (!AudioStreamFormat::isPlausibleChannelCount(channels)) {
        return std::unexpected(AudioFrameError::InvalidChannelCount{channels});
    }
    if (!AudioStreamFormat::isPlausibleSampleRate(rate)) {
        return std::unexpected(AudioFrameError::InvalidSampleRate{rate});
    }
    // Bounds the payload before nextFrame() waits for it. A count of 0 passes, because it marks a
    // discontinuity.
    if (frameCount > AudioFrameDecoder::maxFrameCount) {
        return std::unexpected(AudioFrameError::FrameCountTooLarge{frameCount, AudioFrameDecoder::maxFrameCount});
    }
    using enum AudioStreamFormat::SampleFormat;
    return AudioFrameHeader{
        .format = {formatCode == 0 ? int16Interleaved : float32Interleaved, static_cast<double>(rate), channels},
        .frameCount = frameCount,
        .sequence = field<quint64, 16>(header),
    };
}

} // namespace

QString AudioFrameError::description() const {
    if (is<BadMagic>()) {
        return "The audio stream is not aligned; the playback engine's audio channel is unusable.";
    }
    if (is<UnsupportedVersion>()) {
        return "The playback engine sent an audio format this app does not support.";
    }
    return "The playback engine sent a malformed audio frame.";
}

void AudioFrameDecoder::append(std::span<const std::byte> bytes) {
    // Compacting here moves the remainder once per read rather than once per packet.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::exchange(consumed_, 0)));
    // With 100 bytes held and 60 of them consumed, the 40 left are now at the front and the new
    // bytes follow.
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::expected<std::optional<DecodedAudioFrame>, AudioFrameError> AudioFrameDecoder::nextFrame() {
    const auto pending = std::span<const std::byte>(buffer_).subspan(consumed_);
    if (pending.size() < headerBytes) {
        return std::nullopt;
    }
    const auto header = parseHeader(pending.first<headerBytes>());
    if (!header) {
        // consumed_ has not moved, so the next call meets the same header.
        return std::unexpected(header.error());
    }
    // Nothing is kept from the header here; the next call parses it again.
    if (pending.size() < headerBytes + header->payloadByteCount()) {
        return std::nullopt;
    }
    const auto payload = pending.subspan(headerBytes, header->payloadByteCount());
    // The first packet sets its own expectation and so counts no gap. After sequence 7 the
    // expected one is 8: a 10 then gives 2 missed packets, while a 3 gives 0 instead of wrapping
    // to a huge unsigned number.
    const std::uint64_t expected = expectedSequence_.value_or(header->sequence);
    consumed_ += headerBytes + payload.size();
    expectedSequence_ = header->sequence + 1;
    return DecodedAudioFrame{
        .header = *header,
        .payload = {payload.begin(), payload.end()},
        .missedPackets = header->sequence > expected ? header->sequence - expected : 0,
    };
}

} // namespace larkmoor
