/*
 * Describes the packets of an audio connection and the decoder that cuts them out. The decoder
 * keeps unread bytes between calls and answers with a frame, nothing yet, or an error. Its
 * position and sequence belong to one connection, so another needs its own decoder or a reset()
 * first.
 */
#pragma once

#include "Domain/AudioStreamFormat.h"
#include "Domain/OneOf.h"

#include <QString>

#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace larkmoor {

struct AudioFrameHeader {
    AudioStreamFormat format;
    std::size_t frameCount = 0;
    std::uint64_t sequence = 0;

    // At 4 bytes per frame, 480 frames make 1,920 bytes. Zero frames make an empty payload, so
    // such a packet is its header alone.
    std::size_t payloadByteCount() const { return frameCount * static_cast<std::size_t>(format.bytesPerFrame()); }
    /// The audio before this packet is stale.
    bool isDiscontinuity() const { return frameCount == 0; }
    bool operator==(const AudioFrameHeader&) const = default;
};

struct DecodedAudioFrame {
    AudioFrameHeader header;
    // A copy, so it stays valid when the decoder's buffer changes.
    std::vector<std::byte> payload;
    /// Packets skipped between the previous frame and this one.
    std::uint64_t missedPackets = 0;
};

// Kept apart from AudioFrameError so that its OneOf base can name these types while
// AudioFrameError is still being declared.
struct AudioFrameErrorCases {
    struct BadMagic {};
    struct UnsupportedVersion {
        std::uint16_t version;
        bool operator==(const UnsupportedVersion&) const = default;
    };
    struct UnsupportedSampleFormat {
        std::uint8_t code;
        bool operator==(const UnsupportedSampleFormat&) const = default;
    };
    struct InvalidChannelCount {
        int count;
        bool operator==(const InvalidChannelCount&) const = default;
    };
    struct InvalidSampleRate {
        std::uint32_t rate;
        bool operator==(const InvalidSampleRate&) const = default;
    };
    struct FrameCountTooLarge {
        std::size_t count;
        std::size_t limit;
        bool operator==(const FrameCountTooLarge&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, BadMagic, UnsupportedVersion, UnsupportedSampleFormat, InvalidChannelCount,
                       InvalidSampleRate, FrameCountTooLarge>;
};

struct AudioFrameError : AudioFrameErrorCases, AudioFrameErrorCases::Base<AudioFrameError> {
    using OneOf::OneOf;
    QString description() const;
};

/// Cuts the bytes of one audio connection into packets.
class AudioFrameDecoder {
public:
    static constexpr std::uint32_t magic = 0x41465241;
    static constexpr std::uint16_t supportedVersion = 1;
    static constexpr std::size_t headerBytes = 24;
    // For stereo float, at 8 bytes per frame, this allows a payload of 524,288 bytes.
    static constexpr std::size_t maxFrameCount = 65'536;

    void append(std::span<const std::byte> bytes);
    /// None until a whole packet has arrived. A bad header fails at once, and again on every call until `reset`.
    std::expected<std::optional<DecodedAudioFrame>, AudioFrameError> nextFrame();

    std::size_t bufferedByteCount() const { return buffer_.size() - consumed_; }
    // Forgets the expected sequence along with the bytes, so the next packet reports no gap.
    void reset() { *this = {}; }

private:
    std::vector<std::byte> buffer_;
    // Bytes at the front of buffer_ that were already given out; append() removes them.
    std::size_t consumed_ = 0;
    // Empty until a first packet has been decoded.
    std::optional<std::uint64_t> expectedSequence_;
};

} // namespace larkmoor
