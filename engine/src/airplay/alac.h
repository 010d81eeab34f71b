#pragma once

#include "base/bytes.h"
#include "base/result.h"

namespace corvane::airplay::alac {

/// The PCM is not as long as the frames that it should hold.
struct AlacError {
    std::string to_string() const;

    std::size_t frames;
    std::size_t actual_bytes;
};

/// Wraps 16-bit little-endian stereo PCM in one uncompressed ALAC frame, end tag included.
base::Result<base::Bytes, AlacError> encode_frame(base::ByteView pcm, std::size_t frames);

} // namespace corvane::airplay::alac
