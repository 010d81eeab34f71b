#pragma once

#include "base/bytes.h"

#include <initializer_list>
#include <memory>

struct bignum_st;
struct evp_cipher_ctx_st;

// Thin wrappers over OpenSSL. None can fail on any input; running out of memory stops the program.
namespace base {

/// Digests of the pieces, one after the other.
ByteArray<20> sha1(std::initializer_list<ByteView> pieces);
ByteArray<32> sha256(std::initializer_list<ByteView> pieces);
ByteArray<64> sha512(std::initializer_list<ByteView> pieces);

ByteArray<20> hmac_sha1(ByteView key, ByteView message);
ByteArray<32> hkdf_sha512(ByteView secret, std::string_view salt, std::string_view info);

/// Checks a PKCS #1 v1.5 signature over the message's SHA-1, for the key of that modulus and the exponent 65537.
bool verify_rsa_sha1(ByteView modulus, ByteView message, ByteView signature);

bool equal_in_constant_time(ByteView left, ByteView right);

void fill_random(std::span<std::uint8_t> bytes);

template <std::size_t N>
ByteArray<N> random_bytes() {
    ByteArray<N> bytes;
    fill_random(bytes);
    return bytes;
}

template <std::integral T>
T random_integer() {
    return std::bit_cast<T>(random_bytes<sizeof(T)>());
}

/// A random (version 4) UUID, hyphenated and in lower case.
std::string random_uuid();

/// AES-128-CTR with a 128-bit big-endian counter, at any offset of the stream.
void aes_ctr_apply(const ByteArray<16>& key, ByteArray<16> counter, std::uint64_t offset, std::span<std::uint8_t> data);

/// The same for many pieces of one stream, whose key is expanded once. For one thread at a time.
class AesCtr {
public:
    AesCtr(const ByteArray<16>& key, const ByteArray<16>& first_counter);

    /// Encrypts or decrypts `data` in place, as the bytes at `offset` of the stream.
    void apply(std::uint64_t offset, std::span<std::uint8_t> data);

private:
    struct Free {
        void operator()(evp_cipher_ctx_st* context) const;
    };

    std::unique_ptr<evp_cipher_ctx_st, Free> context_;
    ByteArray<16> first_counter_;
};

/// A non-negative integer of any size.
class BigNumber {
public:
    explicit BigNumber(ByteView big_endian);
    explicit BigNumber(std::uint32_t value) : BigNumber(be_bytes(value)) {}

    /// Big-endian, padded with leading zeros to at least `width` bytes.
    Bytes to_bytes(std::size_t width = 0) const;
    bool is_zero() const;

    BigNumber operator+(const BigNumber& other) const;
    BigNumber operator*(const BigNumber& other) const;
    BigNumber operator%(const BigNumber& modulus) const;
    BigNumber subtract_modulo(const BigNumber& other, const BigNumber& modulus) const;
    /// Takes the same time whatever the exponent's bits. The modulus must be odd.
    BigNumber power_modulo(const BigNumber& exponent, const BigNumber& modulus) const;

private:
    std::shared_ptr<bignum_st> value_;
};

} // namespace base
