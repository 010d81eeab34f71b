#include "castora_audio/decrypted_file.h"

#include "base/crypto.h"

namespace castora_audio {
namespace {

constexpr base::ByteArray<16> first_counter{0x72, 0xe0, 0x67, 0xfb, 0xdd, 0xcb, 0xcf, 0x77,
                                            0xeb, 0xe8, 0xbc, 0x64, 0x3f, 0x63, 0x0d, 0x93};

} // namespace

DecryptedFile::DecryptedFile(std::unique_ptr<ByteSource> encrypted, const base::ByteArray<16>& key, std::uint64_t start)
    : encrypted_(std::move(encrypted)), cipher_(key, first_counter), start_(start) {}

std::uint64_t DecryptedFile::size() const {
    return std::max(encrypted_->size(), start_) - start_;
}

base::Result<std::size_t> DecryptedFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                                 const std::stop_token& stop) {
    const std::size_t count = TRY(encrypted_->read_at(start_ + offset, into, stop));
    cipher_.apply(start_ + offset, into.first(count));
    return count;
}

} // namespace castora_audio
