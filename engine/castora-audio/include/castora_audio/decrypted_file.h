#pragma once

#include "base/crypto.h"
#include "castora_audio/byte_source.h"

#include <memory>

namespace castora_audio {

/// The plain content of an audio file, from byte `start` on. It is decrypted as it is read and never stored.
class DecryptedFile final : public ByteSource {
public:
    DecryptedFile(std::unique_ptr<ByteSource> encrypted, const base::ByteArray<16>& key, std::uint64_t start);

    std::uint64_t size() const override;
    base::Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                      const std::stop_token& stop) override;

private:
    std::unique_ptr<ByteSource> encrypted_;
    base::AesCtr cipher_;
    std::uint64_t start_;
};

} // namespace castora_audio
