#pragma once

#include "base/bytes.h"

namespace castora_core {

/// The Shannon stream cipher with its MAC. A message is a nonce, any number of pieces, and `finish`.
class Shannon {
public:
    explicit Shannon(base::ByteView key);

    void nonce(base::ByteView nonce);
    void encrypt(std::span<std::uint8_t> data) { apply(data, Direction::Encrypt); }
    void decrypt(std::span<std::uint8_t> data) { apply(data, Direction::Decrypt); }
    /// Fills `mac`, whose size is a multiple of four.
    void finish(std::span<std::uint8_t> mac);

private:
    using Register = std::array<std::uint32_t, 16>;
    enum class Direction { Encrypt, Decrypt };

    void apply(std::span<std::uint8_t> data, Direction direction);
    void load(base::ByteView bytes);
    void cycle();
    void diffuse();
    void fold_crc();
    void absorb_pending();

    Register r_{1, 1};
    Register keyed_{};
    Register crc_{};
    std::uint32_t konst_ = 0;
    std::uint32_t output_ = 0;
    /// The plaintext of a word that is not whole yet.
    std::uint32_t pending_ = 0;
    unsigned pending_bits_ = 0;
};

} // namespace castora_core
