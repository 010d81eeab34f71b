#pragma once

#include "airplay/errors.h"
#include "base/bytes.h"

/// The client side of SRP-6a for the user "Pair-Setup", with SHA-512 and the 3072-bit group of RFC 5054.
namespace corvane::airplay::srp {

struct ClientProof {
    base::Bytes client_public;
    base::ByteArray<64> m1;
    base::ByteArray<64> session_key;
    base::ByteArray<64> expected_m2;

    /// Checks, in constant time, that the server knows the password too.
    Result<void, SrpError> check_server(base::ByteView m2) const;
};

/// `private_key` must be random and fresh for every exchange.
Result<ClientProof, SrpError> client_proof(base::ByteView salt, base::ByteView server_public,
                                           base::ByteView private_key, std::string_view password);

} // namespace corvane::airplay::srp
