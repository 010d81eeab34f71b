#pragma once

#include "airplay/errors.h"
#include "base/bytes.h"

#include <memory>
#include <optional>

struct evp_cipher_ctx_st;

namespace corvane::airplay {

using base::Bytes;
using base::ByteView;

using Key = base::ByteArray<32>;
using Signature = base::ByteArray<64>;
using RtpHeader = base::ByteArray<12>;

/// The bytes as an array, if there are exactly that many.
template <class Array>
std::optional<Array> exactly(ByteView bytes) {
    Array array;
    if (bytes.size() != array.size()) {
        return std::nullopt;
    }
    std::ranges::copy(bytes, array.begin());
    return array;
}

/// ChaCha20-Poly1305 under one key, which is wiped with the object. For one thread at a time.
class Cipher {
public:
    static constexpr std::size_t tag_bytes = 16;
    /// The last eight bytes of the nonce; the first four are always zero.
    using Nonce = std::span<const std::uint8_t, 8>;

    explicit Cipher(const Key& key);

    /// Appends the ciphertext and its tag to `out`.
    void seal(Nonce nonce, ByteView additional, ByteView plain, Bytes& out);
    /// Nothing when the message is not authentic.
    std::optional<Bytes> open(Nonce nonce, ByteView additional, ByteView sealed);

private:
    void begin(Nonce nonce, ByteView additional, bool sealing);

    std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st*)> context_;
};

/// One direction of an encrypted connection: numbered frames of a length, ciphertext and tag.
class ChannelCipher {
public:
    static constexpr std::size_t max_frame_bytes = 1024;

    explicit ChannelCipher(const Key& key) : cipher_(key) {}

    /// As many frames as `plain` needs.
    Bytes seal_frames(ByteView plain);
    /// Removes the whole frames from the front of `received` and returns what they held.
    Result<Bytes, CryptoError> open_frames(Bytes& received);

private:
    Cipher cipher_;
    std::uint64_t counter_ = 0;
};

/// Appends the header, the sealed payload and the nonce counter to `out`.
void seal_audio(Cipher& cipher, std::uint64_t nonce_counter, const RtpHeader& header, ByteView payload, Bytes& out);

Key ed25519_public_key(const Key& seed);
Signature ed25519_sign(const Key& seed, ByteView message);
/// Fails with `BadKey` for a key that is no point of the curve, else with `BadSignature`.
Result<void, PairingError> verify_signature(const Key& signer, ByteView message, const Signature& signature);

Key x25519_public_key(const Key& secret);
/// Nothing when the peer's key is of low order, which would fix the result.
std::optional<Key> x25519_shared_secret(const Key& secret, const Key& peer_public_key);

} // namespace corvane::airplay
