#pragma once

#include "castora_audio/byte_source.h"

#include <condition_variable>
#include <mutex>

namespace castora_audio {

/// A file in memory. Reading from `stalls_at` on blocks like a dead network.
class MemoryFile final : public ByteSource {
public:
    explicit MemoryFile(base::Bytes bytes, std::uint64_t stalls_at = UINT64_MAX)
        : bytes_(std::move(bytes)), stalls_at_(stalls_at) {}

    std::uint64_t size() const override { return bytes_.size(); }

    base::Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                      const std::stop_token& stop) override {
        if (offset >= stalls_at_) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            return base::fail(base::Error::cancelled("the read was called off"));
        }
        const base::ByteView rest = base::ByteView(bytes_).subspan(std::min(offset, size()));
        const std::size_t count = std::min({rest.size(), into.size(), stalls_at_ - offset});
        std::ranges::copy(rest.first(count), into.begin());
        return count;
    }

private:
    base::Bytes bytes_;
    std::uint64_t stalls_at_;
};

} // namespace castora_audio
