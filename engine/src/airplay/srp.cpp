/*
 * Derives everything the client needs for one exchange in a single pass. The server's key is
 * checked first, then the public key, the session key and both proofs are computed and returned
 * together. Because the expected server proof is already in the result, the later check is a plain
 * comparison that needs no password.
 */
#include "airplay/srp.h"

#include "base/crypto.h"
#include "base/handle.h"
#include "base/log.h"

#include <openssl/bn.h>

namespace corvane::airplay::srp {
namespace {

using base::as_bytes;
using base::BigNumber;
using base::sha512;

constexpr std::size_t group_bytes = 384;
constexpr std::string_view user_name = "Pair-Setup";

base::Bytes pad(const BigNumber& number) {
    return number.to_bytes(group_bytes);
}

/// RFC 5054 takes this prime from RFC 3526.
BigNumber group_prime() {
    const base::Handle<BIGNUM, BN_free> prime(BN_get_rfc3526_prime_3072(nullptr));
    base::ByteArray<group_bytes> bytes;
    if (!prime || BN_bn2binpad(prime.get(), bytes.data(), bytes.size()) < 0) {
        base::panic("the cryptographic library failed");
    }
    return BigNumber(bytes);
}

} // namespace

Result<void, SrpError> ClientProof::check_server(base::ByteView m2) const {
    if (!base::equal_in_constant_time(m2, expected_m2)) {
        return fail(SrpError::server_proof_mismatch());
    }
    return {};
}

Result<ClientProof, SrpError> client_proof(base::ByteView salt, base::ByteView server_public,
                                           base::ByteView private_key, std::string_view password) {
    // The hashes for u and m1 take this key as received, so a shorter spelling of the same number
    // would give other results than the padded one.
    if (server_public.size() != group_bytes) {
        return fail(SrpError::bad_server_key_length(server_public.size()));
    }
    const BigNumber n = group_prime();
    const BigNumber g(5);
    const BigNumber b(server_public);
    // Reducing first refuses n itself as well as zero, since 384 bytes can hold both.
    if ((b % n).is_zero()) {
        return fail(SrpError::degenerate_server_key());
    }

    const BigNumber a(private_key);
    const auto client_public = pad(g.power_modulo(a, n));
    const BigNumber k(sha512({pad(n), pad(g)}));
    const BigNumber x(sha512({salt, sha512({as_bytes(user_name), as_bytes(":"), as_bytes(password)})}));
    const BigNumber u(sha512({client_public, server_public}));
    // The server's key holds k * g^x; taking that away leaves g to the server's secret power, and
    // raising it to a + u * x gives the secret that the server reaches from its own side.
    const auto session_key = sha512({pad(b.subtract_modulo(k * g.power_modulo(x, n), n).power_modulo(a + u * x, n))});

    // Unlike in k, the generator is not padded here.
    auto group = sha512({pad(n)});
    std::ranges::transform(group, sha512({g.to_bytes()}), group.begin(), std::bit_xor<std::uint8_t>());
    const auto m1 = sha512({group, sha512({as_bytes(user_name)}), salt, client_public, server_public, session_key});
    return ClientProof{client_public, m1, session_key, sha512({client_public, m1, session_key})};
}

} // namespace corvane::airplay::srp
