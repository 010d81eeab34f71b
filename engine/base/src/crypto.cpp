/*
 * Wraps OpenSSL for hashes, key derivation, signature checks, random bytes, AES-128 in counter
 * mode and big numbers. Calls that are not expected to fail go through `checked`, which panics,
 * while `verify_rsa_sha1` turns a bad key or signature into false. `AesCtr` keeps its cipher
 * context between calls but sets the counter anew in each, so offsets can come in any order.
 * Arithmetic on `BigNumber` writes to a fresh number and leaves its operands alone.
 */
#include "base/crypto.h"

#include "base/encoding.h"
#include "base/handle.h"
#include "base/log.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace base {
namespace {

// Abandoned blocking jobs may still be using OpenSSL while the program exits, so it must not be taken down.
[[maybe_unused]] const int kept_at_exit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

// Passes on a result that is not null, false or zero. A negative error code would pass too, so
// functions that return one need a comparison first, as `RAND_bytes` has below.
template <class T>
T checked(T outcome) {
    if (!outcome) {
        panic("the cryptographic library failed");
    }
    return outcome;
}

// `N` must be the size that the algorithm writes. `name` counts only in the first call for each
// `N`, so a second algorithm of the same size would get the first one's digest.
template <std::size_t N>
ByteArray<N> digest(const char* name, std::initializer_list<ByteView> pieces) {
    // Looking the algorithm up costs more than hashing a short message. There is one for each size.
    static const EVP_MD* const algorithm = checked(EVP_MD_fetch(nullptr, name, nullptr));
    const Handle<EVP_MD_CTX, EVP_MD_CTX_free> context(checked(EVP_MD_CTX_new()));
    checked(EVP_DigestInit_ex(context.get(), algorithm, nullptr));
    for (const auto piece : pieces) {
        checked(EVP_DigestUpdate(context.get(), piece.data(), piece.size()));
    }
    ByteArray<N> sum;
    checked(EVP_DigestFinal_ex(context.get(), sum.data(), nullptr));
    return sum;
}

template <std::size_t N>
ByteArray<N> hmac(const EVP_MD* algorithm, ByteView key, ByteView message) {
    ByteArray<N> sum{};
    // A null key would mean "the previous key" to OpenSSL.
    const void* key_data = key.empty() ? sum.data() : key.data();
    checked(
        HMAC(algorithm, key_data, static_cast<int>(key.size()), message.data(), message.size(), sum.data(), nullptr));
    return sum;
}

Handle<BN_CTX, BN_CTX_free> scratch() {
    return Handle<BN_CTX, BN_CTX_free>(checked(BN_CTX_new()));
}

} // namespace

ByteArray<20> sha1(std::initializer_list<ByteView> pieces) {
    return digest<20>("SHA1", pieces);
}

ByteArray<32> sha256(std::initializer_list<ByteView> pieces) {
    return digest<32>("SHA256", pieces);
}

ByteArray<64> sha512(std::initializer_list<ByteView> pieces) {
    return digest<64>("SHA512", pieces);
}

ByteArray<20> hmac_sha1(ByteView key, ByteView message) {
    return hmac<20>(EVP_sha1(), key, message);
}

// HKDF in its two steps: the salt is the HMAC key for the secret, and the result is the key for
// `info` followed by the block number 1. The first 32 of the block's 64 bytes are returned.
ByteArray<32> hkdf_sha512(ByteView secret, std::string_view salt, std::string_view info) {
    // 32 bytes need only the first block of the expansion.
    const auto extracted = hmac<64>(EVP_sha512(), as_bytes(salt), secret);
    const auto block = hmac<64>(EVP_sha512(), extracted, concat(as_bytes(info), ByteArray<1>{1}));
    return *ByteReader(block).array<32>();
}

bool verify_rsa_sha1(ByteView modulus, ByteView message, ByteView signature) {
    // Parameters hold numbers in the machine's byte order.
    Bytes native_modulus(modulus.rbegin(), modulus.rend());
    unsigned exponent = 65537;
    // The parameters only point at `native_modulus` and `exponent`, which must live until the key
    // is made.
    OSSL_PARAM numbers[] = {OSSL_PARAM_construct_BN("n", native_modulus.data(), native_modulus.size()),
                            OSSL_PARAM_construct_uint("e", &exponent), OSSL_PARAM_construct_end()};
    const Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> maker(checked(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)));
    EVP_PKEY* made = nullptr;
    // Neither outcome is tested here: on failure `made` stays null, and the test of `key` below
    // gives false.
    EVP_PKEY_fromdata_init(maker.get());
    EVP_PKEY_fromdata(maker.get(), &made, EVP_PKEY_PUBLIC_KEY, numbers);
    const Handle<EVP_PKEY, EVP_PKEY_free> key(made);
    const Handle<EVP_MD_CTX, EVP_MD_CTX_free> context(checked(EVP_MD_CTX_new()));
    const bool verified =
        key && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
    // A reason left on this thread's queue would be blamed on its next TLS call.
    ERR_clear_error();
    return verified;
}

bool equal_in_constant_time(ByteView left, ByteView right) {
    // The lengths must match first, because the library reads that many bytes from both sides.
    // Only the comparison of the contents takes a time that does not depend on them.
    return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

void fill_random(std::span<std::uint8_t> bytes) {
    checked(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1);
}

std::string random_uuid() {
    auto bytes = random_bytes<16>();
    // Sets the version to 4 and, in the next line, the standard variant: 0xab becomes 0x4b here,
    // and 0xff becomes 0xbf there.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    auto text = to_hex(bytes);
    // These are positions in the finished text of 36 characters, so they must stay in ascending
    // order.
    for (const std::size_t at : {8, 13, 18, 23}) {
        text.insert(at, 1, '-');
    }
    return text;
}

void aes_ctr_apply(const ByteArray<16>& key, ByteArray<16> counter, std::uint64_t offset,
                   std::span<std::uint8_t> data) {
    AesCtr(key, counter).apply(offset, data);
}

AesCtr::AesCtr(const ByteArray<16>& key, const ByteArray<16>& first_counter)
    : context_(checked(EVP_CIPHER_CTX_new())), first_counter_(first_counter) {
    static const EVP_CIPHER* const cipher = checked(EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr));
    checked(EVP_EncryptInit_ex(context_.get(), cipher, nullptr, key.data(), first_counter.data()));
}

void AesCtr::apply(std::uint64_t offset, std::span<std::uint8_t> data) {
    ByteArray<16> counter = first_counter_;
    // The counter is a big-endian number, to which the block number is added from the last byte
    // up; `carry` holds what is still to be added. Offset 40 lies in block 2, so a counter ending
    // in 00 ff then ends in 01 01. A carry out of the first byte is dropped.
    std::uint64_t carry = offset / counter.size();
    for (auto byte = counter.rbegin(); byte != counter.rend(); ++byte) {
        carry += *byte;
        *byte = static_cast<std::uint8_t>(carry);
        carry >>= 8;
    }
    // A new counter alone keeps the expanded key, and starts at the beginning of a block.
    checked(EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, nullptr, counter.data()));
    // Uses up the key stream that lies before `offset` in its block, 8 bytes for offset 40, so
    // that `data` meets the right bytes.
    ByteArray<16> skipped{};
    for (const auto piece : {std::span<std::uint8_t>(skipped).first(offset % counter.size()), data}) {
        int written = 0;
        checked(
            EVP_EncryptUpdate(context_.get(), piece.data(), &written, piece.data(), static_cast<int>(piece.size())));
    }
}

void AesCtr::Free::operator()(evp_cipher_ctx_st* context) const {
    EVP_CIPHER_CTX_free(context);
}

// Empty input gives zero. The number is wiped when it is freed.
BigNumber::BigNumber(ByteView big_endian)
    : value_(checked(BN_bin2bn(big_endian.data(), static_cast<int>(big_endian.size()), nullptr)), BN_clear_free) {}

Bytes BigNumber::to_bytes(std::size_t width) const {
    // Pads with zeros in front but never cuts: 0x0102 gives 00 00 01 02 for a width of 4, and
    // still both bytes for a width of 1.
    Bytes bytes(std::max<std::size_t>(width, BN_num_bytes(value_.get())));
    BN_bn2binpad(value_.get(), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

bool BigNumber::is_zero() const {
    return BN_is_zero(value_.get());
}

BigNumber BigNumber::operator+(const BigNumber& other) const {
    BigNumber sum(0);
    checked(BN_add(sum.value_.get(), value_.get(), other.value_.get()));
    return sum;
}

BigNumber BigNumber::operator*(const BigNumber& other) const {
    BigNumber product(0);
    checked(BN_mul(product.value_.get(), value_.get(), other.value_.get(), scratch().get()));
    return product;
}

BigNumber BigNumber::operator%(const BigNumber& modulus) const {
    return subtract_modulo(BigNumber(0), modulus);
}

// The result is never negative: 3 - 5 modulo 7 is 5. A zero modulus panics.
BigNumber BigNumber::subtract_modulo(const BigNumber& other, const BigNumber& modulus) const {
    BigNumber rest(0);
    checked(BN_mod_sub(rest.value_.get(), value_.get(), other.value_.get(), modulus.value_.get(), scratch().get()));
    return rest;
}

// The running time is meant not to depend on the exponent's bits. The method needs an odd modulus;
// an even one panics.
BigNumber BigNumber::power_modulo(const BigNumber& exponent, const BigNumber& modulus) const {
    BigNumber power(0);
    checked(BN_mod_exp_mont_consttime(power.value_.get(), value_.get(), exponent.value_.get(), modulus.value_.get(),
                                      scratch().get(), nullptr));
    return power;
}

} // namespace base
