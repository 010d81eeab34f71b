// Input: what the application reads from the audio socket.

#include "AudioPipeline/AudioFrameDecoder.h"
#include "AudioPipeline/SampleBufferFactory.h"
#include "support/harness.h"

using namespace larkmoor;
using fuzz::require;

namespace {

// Sends the same bytes through an AudioFrameDecoder twice, once whole and once in pieces, and
// requires equal lists of frames. The frames of the first pass then go in order through one
// SampleBufferFactory, which is made from the first frame's format. Frames compare by header and
// payload, so a difference in either one shows.
struct Frame {
    AudioFrameHeader header;
    std::vector<std::byte> payload;
    bool operator==(const Frame&) const = default;
};

/// Those before the first error.
std::vector<Frame> readFrames(const std::vector<fuzz::Input>& reads) {
    std::vector<Frame> frames;
    AudioFrameDecoder decoder;
    std::size_t unaccounted = 0;
    for (const auto read : reads) {
        decoder.append(std::as_bytes(read));
        unaccounted += read.size();
        for (auto frame = decoder.nextFrame(); frame && *frame; frame = decoder.nextFrame()) {
            frames.push_back({(*frame)->header, std::move((*frame)->payload)});
            // The size comes from the stored frame because the decoder's payload has been moved
            // from. A frame with 100 bytes of payload takes headerBytes + 100 off the count.
            unaccounted -= AudioFrameDecoder::headerBytes + frames.back().payload.size();
        }
    }
    require(decoder.bufferedByteCount() == unaccounted, "every byte is delivered or still buffered");
    return frames;
}

} // namespace

void fuzz::exercise(Input input) {
    const auto frames = readFrames({input});
    require(frames == readFrames(in_pieces(input)), "how the bytes arrive makes no difference");
    if (frames.empty()) {
        return;
    }
    auto factory = SampleBufferFactory::make(frames.front().header.format).value();
    for (const auto& [header, payload] : frames) {
        require(factory.changeFormat(header.format).has_value(), "a format that is let in can be played");
        // A discontinuity makes no buffer, but its format has already been applied above.
        if (!header.isDiscontinuity()) {
            const auto buffer = factory.makeSampleBuffer(payload).value();
            require(std::cmp_equal(buffer.frameCount, header.frameCount), "a packet holds the frames it declares");
            require(buffer.presentationTime < factory.nextPresentationTime(), "the timeline moves on");
        }
    }
}
