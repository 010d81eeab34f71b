/*
 * Runs a two-request SRP setup that gives a fresh channel a shared secret without anyone typing a
 * code. The first reply supplies the salt and the server's public key, the second the server's
 * proof, and the session key is returned only once that proof has been checked. A bad status, an
 * Error item or a missing field ends the exchange at once.
 */
#include "airplay/pairing_messages.h"
#include "airplay/srp.h"
#include "base/crypto.h"

namespace corvane::airplay {
namespace {

using tlv8::Type;

/// No secret: every receiver expects this code from a transient pairing.
constexpr std::string_view transient_code = "7164";
constexpr std::uint32_t transient_flag = 0x10;
constexpr std::uint16_t forbidden = 403;
constexpr std::uint16_t authorization_required = 470;

Result<tlv8::Items, AirPlayError> items_of(const Response& response, std::string_view step) {
    if (!response.ok()) {
        return fail(AirPlayError::step(step, response.status));
    }
    auto items = tlv8::decode(response.body);
    if (const auto code = tlv8::error_code(items)) {
        return fail(AirPlayError::pairing_rejected(*code));
    }
    return items;
}

// The view points into `items`, so the items must outlive it. Below, `m2` and `m4` are named
// locals that do.
Result<ByteView, AirPlayError> field(const tlv8::Items& items, Type type, std::string_view name) {
    if (const auto* value = tlv8::find(items, type)) {
        return *value;
    }
    return fail(AirPlayError::pairing_incomplete(name));
}

} // namespace

Result<Bytes, AirPlayError> pair_transiently(Channel& channel) {
    const auto post = [&channel](const tlv8::Items& items) {
        return channel.request(pairing_request(Exchange::TransientSetup, items));
    };

    const auto first = TRY(post({{Type::State, 1}, {Type::Method, 0}, {Type::Flags, base::le_bytes(transient_flag)}}));
    // Status 403 and 470 are picked out before `items_of`, which would report them as a plain
    // failed step and hide from the caller that access is restricted or a code is needed.
    if (first.status == forbidden) {
        return fail(AirPlayError::access_restricted(first.status));
    }
    if (first.status == authorization_required) {
        return fail(AirPlayError::pairing_required(first.status));
    }
    const auto m2 = TRY(items_of(first, "pair-setup M1"));
    const auto salt = TRY(field(m2, Type::Salt, "salt"));
    const auto server_public = TRY(field(m2, Type::PublicKey, "public key"));

    const auto proof = TRY(srp::client_proof(salt, server_public, base::random_bytes<32>(), transient_code));
    const auto second = TRY(post({{Type::State, 3}, {Type::PublicKey, proof.client_public}, {Type::Proof, proof.m1}}));
    const auto m4 = TRY(items_of(second, "pair-setup M3"));
    TRY(proof.check_server(TRY(field(m4, Type::Proof, "proof"))));
    return base::to_bytes(proof.session_key);
}

} // namespace corvane::airplay
