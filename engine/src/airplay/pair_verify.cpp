/*
 * Proves a stored pairing on a channel and yields the X25519 secret that both sides then share.
 * The identifier that the receiver advertises selects the stored record, the two sides exchange
 * fresh public keys, and each signs both keys with its long-term key. Refusals and failed proofs
 * all reach the caller as one error, while a missing or unreadable record gives an empty result.
 */
#include "airplay/pairing_messages.h"
#include "base/crypto.h"
#include "base/log.h"

namespace corvane::airplay {
namespace {

using tlv8::Type;

constexpr base::Logger logger{"corvane::airplay::pairing"};

Result<PairingMessage, PairingError> post(Channel& channel, const tlv8::Items& items, std::string_view step) {
    const auto response = TRY(channel.request(pairing_request(Exchange::Verify, items)));
    return PairingMessage::from_reply(response, step, Exchange::Verify);
}

Result<Key, PairingError> verify(Channel& channel, const ControllerIdentity& controller,
                                 const PairedReceiver& receiver) {
    const Key secret = base::random_bytes<32>();
    const auto ours = x25519_public_key(secret);
    const auto m2 = TRY(post(channel, {{Type::State, 1}, {Type::PublicKey, ours}}, "pair-verify M2"));
    const auto theirs = TRY(m2.fixed<Key>(Type::PublicKey));
    // The value is dropped here and read again by `open`. Asking now reports a missing item as
    // incomplete before any key is computed.
    TRY(m2.field(Type::EncryptedData));
    const auto shared = x25519_shared_secret(secret, theirs);
    if (!shared) {
        return fail(PairingError::bad_key());
    }

    // One key serves both directions, so the two sealed messages must keep different nonces.
    const auto key = base::hkdf_sha512(*shared, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info");
    const auto proof = TRY(m2.open(key, "PV-Msg02"));
    if (TRY(proof.field(Type::Identifier)) != receiver.identifier) {
        return fail(PairingError::identity_mismatch());
    }
    const auto their_signature = TRY(proof.fixed<Signature>(Type::Signature));
    // The order is the receiver's fresh key, its identifier, then ours; our own signature below
    // mirrors it. Because `ours` is new on each call, a signature from an earlier exchange does
    // not match.
    TRY(verify_signature(receiver.public_key, base::concat(theirs, receiver.identifier, ours), their_signature));

    const auto identifier = base::as_bytes(controller.identifier);
    const auto signature = controller.sign(base::concat(ours, identifier, theirs));
    const auto sealed = seal_items(key, "PV-Msg03", {{Type::Identifier, identifier}, {Type::Signature, signature}});
    TRY(post(channel, {{Type::State, 3}, sealed}, "pair-verify M4"));
    // This is the raw shared secret, not `key`, which only seals the messages of this exchange.
    return *shared;
}

// A store that fails is logged and then treated like one without the record, so the caller sees no
// pairing instead of an error.
template <class Record>
std::optional<Record> readable(Result<std::optional<Record>, StoreError> record, std::string_view what) {
    if (!record) {
        logger.warn("airplay: could not read {}: {}", what, record.error());
        return std::nullopt;
    }
    return std::move(*record);
}

/// The receiver refused the pairing, or whoever answered could not prove that it is the receiver.
bool denies_the_pairing(PairingError::Kind kind) {
    using enum PairingError::Kind;
    return kind == Revoked || kind == IdentityMismatch || kind == BadSignature;
}

} // namespace

Result<std::optional<Key>, PairingError> verify_stored(Channel& channel, PairingStore& store) {
    const auto advertised = TRY(advertised_identity(channel));
    const auto receiver = readable(store.receiver(advertised.identifier), "this receiver's pairing");
    if (!receiver) {
        return std::nullopt;
    }
    const auto controller = readable(store.controller(), "this computer's pairing identity");
    if (!controller) {
        return std::nullopt;
    }

    const auto secret = verify(channel, *controller, *receiver);
    if (secret) {
        return *secret;
    }
    // Other failures, such as a lost connection or an incomplete reply, say nothing about the
    // pairing and pass through unchanged.
    if (!denies_the_pairing(secret.error().kind)) {
        return fail(secret.error());
    }
    // The pairing stays: any host can copy what a receiver advertises, and a refusal comes unsigned. A new
    // pairing replaces it.
    logger.warn("airplay: could not verify the pairing with '{}': {}", receiver->name, secret.error());
    return fail(PairingError::revoked());
}

} // namespace corvane::airplay
