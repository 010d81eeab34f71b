#pragma once

#include "base/bytes.h"

#include <stop_token>

namespace castora_audio {

/// A file that one thread at a time reads, at any offset.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    /// Blocks until it has some bytes for the front of `into` and returns how many: none only at the end of the file.
    /// A wait fails as soon as `stop` is requested.
    virtual base::Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                              const std::stop_token& stop) = 0;
};

} // namespace castora_audio
