/*
 * Wraps OpenSSL for sealed connection frames, sealed audio packets, signatures and key agreement.
 * Calls that outside data can fail go through `succeeded` and come back as an error or as nothing;
 * the rest go through `checked`, which panics. Frames and audio share `Cipher`, where `begin` sets
 * the nonce and additional data for a single message. `ChannelCipher` numbers its own frames,
 * while `seal_audio` leaves the numbering to its caller.
 */
#include "airplay/crypto.h"

#include "base/crypto.h"
#include "base/handle.h"
#include "base/log.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace corvane::airplay {
namespace {

using KeyHandle = base::Handle<EVP_PKEY, EVP_PKEY_free>;
using DigestContext = base::Handle<EVP_MD_CTX, EVP_MD_CTX_free>;

// Takes pointers and status codes alike: null or zero is a failure.
template <class T>
T checked(T outcome) {
    if (!outcome) {
        base::panic("the cryptographic library failed");
    }
    return outcome;
}

/// For calls that outside input can fail: their errors must not linger for this thread's next TLS call.
bool succeeded(int status) {
    // The status was settled before this call, so clearing the queue cannot change it.
    ERR_clear_error();
    return status == 1;
}

KeyHandle private_key(int type, const Key& key) {
    return KeyHandle(checked(EVP_PKEY_new_raw_private_key(type, nullptr, key.data(), key.size())));
}

KeyHandle public_key(int type, const Key& key) {
    return KeyHandle(checked(EVP_PKEY_new_raw_public_key(type, nullptr, key.data(), key.size())));
}

// OpenSSL reads `size` as the room in the buffer and writes back the length used.
Key public_half(const KeyHandle& pair) {
    Key key;
    auto size = key.size();
    checked(EVP_PKEY_get_raw_public_key(pair.get(), key.data(), &size));
    return key;
}

/// OpenSSL does not tell a bad key from a bad signature. The key holds y, and is a point when
/// x² = 121666 (y² - 1) / (121666 - 121665 y²) has a root modulo 2^255 - 19: Euler's criterion.
bool is_ed25519_point(Key key) {
    using base::BigNumber;
    // The numbers are read from big-endian bytes. The first is 2^255 - 19, and the second is half
    // of one less than that, 2^254 - 10, which is the exponent in Euler's criterion.
    const auto all_ones_between = [](std::uint8_t first, std::uint8_t last) {
        Key bytes;
        bytes.fill(0xff);
        bytes.front() = first;
        bytes.back() = last;
        return BigNumber(bytes);
    };
    const auto prime = all_ones_between(0x7f, 0xed);
    const auto half_order = all_ones_between(0x3f, 0xf6);

    // The top bit of the last byte holds the sign of x and is no part of y. The key is
    // little-endian, so it is reversed for `BigNumber`.
    key.back() &= 0x7f;
    std::ranges::reverse(key);
    const auto square = BigNumber(key) * BigNumber(key);
    // Multiplies by the denominator instead of dividing. The two results differ by the factor of
    // its square, which does not change whether there is a root, and no modular inverse is needed.
    const auto product = BigNumber(121666) * square.subtract_modulo(BigNumber(1), prime) *
                         BigNumber(121666).subtract_modulo(BigNumber(121665) * square, prime);
    // The power is 1 when there is a root, 0 when the product is 0, and prime - 1 when there is
    // none. Adding one gives 2, 1 or 0 modulo the prime, so zero alone means that the key is no
    // point.
    return !(((product % prime).power_modulo(half_order, prime) + BigNumber(1)) % prime).is_zero();
}

} // namespace

Cipher::Cipher(const Key& key) : context_(checked(EVP_CIPHER_CTX_new()), EVP_CIPHER_CTX_free) {
    // Cipher and key are set once here. `begin` passes null for both, which keeps them, and
    // changes the nonce and direction.
    checked(EVP_CipherInit_ex(context_.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nullptr, 1));
}

void Cipher::begin(Nonce nonce, ByteView additional, bool sealing) {
    base::ByteArray<12> whole{};
    std::ranges::copy(nonce, whole.begin() + 4);
    checked(EVP_CipherInit_ex(context_.get(), nullptr, nullptr, nullptr, whole.data(), sealing));
    // With no output buffer, OpenSSL takes the input as additional data: covered by the tag but
    // not encrypted.
    if (int length = 0; !additional.empty()) {
        checked(EVP_CipherUpdate(context_.get(), nullptr, &length, additional.data(), additional.size()));
    }
}

void Cipher::seal(Nonce nonce, ByteView additional, ByteView plain, Bytes& out) {
    begin(nonce, additional, true);
    // Resizing may move the buffer, so `tag` is worked out afterwards, and neither input may be a
    // view into `out`. With 100 bytes in `out` and 20 to seal, it grows to 136: ciphertext from
    // 100, tag from 120.
    out.resize(out.size() + plain.size() + tag_bytes);
    auto* const tag = out.data() + out.size() - tag_bytes;
    int length = 0;
    if (!plain.empty()) {
        checked(EVP_CipherUpdate(context_.get(), tag - plain.size(), &length, plain.data(), plain.size()));
    }
    // The tag can be read only once the message has been finished.
    checked(EVP_CipherFinal_ex(context_.get(), tag, &length));
    checked(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_GET_TAG, tag_bytes, tag));
}

std::optional<Bytes> Cipher::open(Nonce nonce, ByteView additional, ByteView sealed) {
    if (sealed.size() < tag_bytes) {
        return std::nullopt;
    }
    begin(nonce, additional, false);
    // Decrypts in place in a copy, since the input is a read-only view. The last 16 bytes of the
    // copy are the tag to compare with.
    auto text = base::to_bytes(sealed);
    const auto size = text.size() - tag_bytes;
    int length = 0;
    checked(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_SET_TAG, tag_bytes, text.data() + size));
    checked(EVP_CipherUpdate(context_.get(), text.data(), &length, text.data(), size));
    // The tag is compared here, after the text has been decrypted, so nothing in `text` may be
    // handed out before this succeeds.
    if (!succeeded(EVP_CipherFinal_ex(context_.get(), text.data() + size, &length))) {
        return std::nullopt;
    }
    text.resize(size);
    return text;
}

// Splits 2,500 bytes into frames of 1,024, 1,024 and 452, using three counter values and adding 18
// bytes to each. Empty input gives no frames and uses no number.
Bytes ChannelCipher::seal_frames(ByteView plain) {
    Bytes frames;
    while (!plain.empty()) {
        const auto piece = plain.first(std::min(plain.size(), max_frame_bytes));
        const auto length = base::le_bytes(static_cast<std::uint16_t>(piece.size()));
        base::append(frames, length);
        // The length goes out in the clear but is covered by the tag. The counter must not repeat
        // under one key, and has to keep step with the one that the other end counts.
        cipher_.seal(base::le_bytes(counter_++), length, piece, frames);
        plain = plain.subspan(piece.size());
    }
    return frames;
}

Result<Bytes, CryptoError> ChannelCipher::open_frames(Bytes& received) {
    Bytes plain;
    while (true) {
        base::ByteReader reader(received);
        // With fewer than two bytes the length counts as zero. The tag cannot be there either, so
        // the call ends as for any other incomplete frame.
        const auto length = reader.le<std::uint16_t>().value_or(0);
        // Checked before looking for the rest of the frame, so that an excessive claim fails at
        // once instead of waiting for more data.
        if (length > max_frame_bytes) {
            return fail(CryptoError::frame_too_large(length));
        }
        const auto sealed = reader.take(length + Cipher::tag_bytes);
        if (!sealed) {
            return plain;
        }
        const auto opened = cipher_.open(base::le_bytes(counter_), base::le_bytes(length), *sealed);
        if (!opened) {
            return fail(CryptoError::decrypt());
        }
        // Advances only for a frame that opened, so that an incomplete one is tried again under
        // the same number when more bytes arrive.
        ++counter_;
        base::append(plain, *opened);
        received.erase(received.begin(), received.end() - std::ssize(reader.rest()));
    }
}

// A packet is 36 bytes longer than its payload: 12 of header, 16 of tag and 8 of counter, which
// lets the receiver open it even if earlier packets were lost. The caller must not use a counter
// value twice under one key.
void seal_audio(Cipher& cipher, std::uint64_t nonce_counter, const RtpHeader& header, ByteView payload, Bytes& out) {
    const auto nonce = base::le_bytes(nonce_counter);
    const auto timestamp_and_source = ByteView(header).subspan(4);
    base::append(out, header);
    cipher.seal(nonce, timestamp_and_source, payload, out);
    base::append(out, nonce);
}

Key ed25519_public_key(const Key& seed) {
    return public_half(private_key(EVP_PKEY_ED25519, seed));
}

Signature ed25519_sign(const Key& seed, ByteView message) {
    const auto key = private_key(EVP_PKEY_ED25519, seed);
    const DigestContext context(checked(EVP_MD_CTX_new()));
    Signature signature;
    auto size = signature.size();
    // No digest is named, because Ed25519 does its own hashing and takes the message in one call.
    checked(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()));
    checked(EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()));
    return signature;
}

Result<void, PairingError> verify_signature(const Key& signer, ByteView message, const Signature& signature) {
    // Tested first, so that a failure further down can be reported as a bad signature.
    if (!is_ed25519_point(signer)) {
        return fail(PairingError::bad_key());
    }
    const auto key = public_key(EVP_PKEY_ED25519, signer);
    const DigestContext context(checked(EVP_MD_CTX_new()));
    checked(EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()));
    if (!succeeded(
            EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()))) {
        return fail(PairingError::bad_signature());
    }
    return {};
}

Key x25519_public_key(const Key& secret) {
    return public_half(private_key(EVP_PKEY_X25519, secret));
}

std::optional<Key> x25519_shared_secret(const Key& secret, const Key& peer_public_key) {
    const auto ours = private_key(EVP_PKEY_X25519, secret);
    const auto theirs = public_key(EVP_PKEY_X25519, peer_public_key);
    const base::Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(checked(EVP_PKEY_CTX_new(ours.get(), nullptr)));
    checked(EVP_PKEY_derive_init(context.get()));
    Key shared;
    auto size = shared.size();
    // OpenSSL refuses to derive the all-zero secret.
    if (!succeeded(EVP_PKEY_derive_set_peer(context.get(), theirs.get())) ||
        !succeeded(EVP_PKEY_derive(context.get(), shared.data(), &size))) {
        return std::nullopt;
    }
    return shared;
}

} // namespace corvane::airplay
