#include "airplay/pairing_messages.h"
#include "airplay/srp.h"
#include "airplay/timing.h"
#include "airplay/uuid.h"
#include "base/crypto.h"
#include "base/log.h"

namespace corvane::airplay {
namespace {

using base::hkdf_sha512;
using tlv8::Type;

constexpr base::Logger logger{"corvane::airplay::pairing"};
constexpr std::size_t max_identifier_bytes = 128;

/// The part of the exchange that follows the wait for the code.
Result<PairingMessage, PairingError> post(CodeRequest& request, const tlv8::Items& items, std::string_view step) {
    const auto response = request.channel.request(pairing_request(Exchange::CodeSetup, items));
    if (!response) {
        return fail(PairingError::from_waiting(response.error()));
    }
    return PairingMessage::from_reply(*response, step, Exchange::CodeSetup);
}

Result<ControllerIdentity, StoreError> load_or_create_identity(PairingStore& store) {
    if (auto stored = TRY(store.controller())) {
        return std::move(*stored);
    }
    ControllerIdentity identity{upper_case_uuid(), base::random_bytes<32>()};
    TRY(store.save_controller(identity));
    logger.info("airplay: created this computer's pairing identity");
    return identity;
}

Key encryption_key(ByteView session_key) {
    return hkdf_sha512(session_key, "Pair-Setup-Encrypt-Salt", "Pair-Setup-Encrypt-Info");
}

tlv8::Item seal_controller_identity(const ControllerIdentity& identity, ByteView session_key) {
    const auto material =
        hkdf_sha512(session_key, "Pair-Setup-Controller-Sign-Salt", "Pair-Setup-Controller-Sign-Info");
    const auto identifier = base::as_bytes(identity.identifier);
    const auto public_key = ed25519_public_key(identity.seed);
    const auto signature = identity.sign(base::concat(material, identifier, public_key));
    return seal_items(encryption_key(session_key), "PS-Msg05",
                      {{Type::Identifier, identifier}, {Type::PublicKey, public_key}, {Type::Signature, signature}});
}

Result<PairedReceiver, PairingError> open_receiver_identity(const CodeRequest& request, const PairingMessage& m6,
                                                            ByteView session_key) {
    const auto proof = TRY(m6.open(encryption_key(session_key), "PS-Msg06"));
    const auto identifier = TRY(proof.field(Type::Identifier));
    if (identifier.empty() || identifier.size() > max_identifier_bytes) {
        return fail(proof.incomplete(Type::Identifier));
    }
    const auto public_key = TRY(proof.fixed<Key>(Type::PublicKey));
    const auto signature = TRY(proof.fixed<Signature>(Type::Signature));
    const auto material = hkdf_sha512(session_key, "Pair-Setup-Accessory-Sign-Salt", "Pair-Setup-Accessory-Sign-Info");
    TRY(verify_signature(public_key, base::concat(material, identifier, public_key), signature));
    return PairedReceiver{request.advertised.identifier, identifier, request.name, public_key};
}

} // namespace

Result<CodeRequest, PairingError> request_code(const std::string& host, std::uint16_t port, std::string name) {
    auto channel = TRY(Channel::connect(host, port, Timing().request));
    auto advertised = TRY(advertised_identity(channel));

    auto show_code = pairing_request(Exchange::CodeSetup, {});
    show_code.uri = "/pair-pin-start";
    if (const auto shown = TRY(channel.request(show_code)); !shown.ok()) {
        return fail(PairingError::code_refused(shown.status));
    }

    const auto reply =
        TRY(channel.request(pairing_request(Exchange::CodeSetup, {{Type::State, 1}, {Type::Method, 0}})));
    const auto m2 = TRY(PairingMessage::from_reply(reply, "pair-setup M2", Exchange::CodeSetup));
    auto salt = TRY(m2.field(Type::Salt));
    auto server_public = TRY(m2.field(Type::PublicKey));
    return CodeRequest{std::move(channel), std::move(advertised), std::move(name), std::move(salt),
                       std::move(server_public)};
}

Result<PairedReceiver, PairingError> submit_code(CodeRequest request, const PairingCode& code, PairingStore& store) {
    const auto proof =
        TRY(srp::client_proof(request.salt, request.server_public, base::random_bytes<32>(), code.digits()));
    const auto m4 = TRY(post(
        request, {{Type::State, 3}, {Type::PublicKey, proof.client_public}, {Type::Proof, proof.m1}}, "pair-setup M4"));
    TRY(proof.check_server(TRY(m4.field(Type::Proof))));

    const auto identity = TRY(load_or_create_identity(store));
    const auto m6 =
        TRY(post(request, {{Type::State, 5}, seal_controller_identity(identity, proof.session_key)}, "pair-setup M6"));
    auto receiver = TRY(open_receiver_identity(request, m6, proof.session_key));

    if (const auto& advertised = request.advertised.public_key;
        advertised && !std::ranges::equal(*advertised, receiver.public_key)) {
        logger.warn("airplay: '{}' proved a different key from the one it advertises", request.name);
    }
    TRY(store.save_receiver(receiver));
    return receiver;
}

Result<std::string, PairingError> receiver_key(const std::string& host, std::uint16_t port) {
    auto channel = TRY(Channel::connect(host, port, Timing().request));
    return TRY(advertised_identity(channel)).identifier;
}

} // namespace corvane::airplay
