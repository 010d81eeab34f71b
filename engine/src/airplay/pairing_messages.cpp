/*
 * Builds the requests and reads the replies that the pairing exchanges share. A reply becomes a
 * `PairingMessage` only after its status and its Error item have been checked; its fields are then
 * read by type, and an encrypted field opens into another message of the same kind. The reply to
 * GET /info is read here too, since its identifier is what pairings are looked up by.
 */
#include "airplay/pairing_messages.h"

#include "airplay/plist.h"

namespace corvane::airplay {
namespace {

using tlv8::Type;

// The names count up from 2, so `BackOff` is 3 and `Busy` is 7; a code outside that range, such as
// 1, ends in `rejected`. Code 2 depends on the exchange: during verify no code was typed, so it
// means that the receiver no longer accepts the pairing.
PairingError refusal(std::uint8_t code, Exchange exchange) {
    enum : std::uint8_t { Authentication = 2, BackOff, MaxPeers, MaxTries, Unavailable, Busy };
    switch (code) {
    case Authentication: return exchange == Exchange::Verify ? PairingError::revoked() : PairingError::wrong_code();
    case BackOff:
    case MaxTries: return PairingError::too_many_attempts();
    case MaxPeers:
    case Unavailable: return PairingError::unavailable(code);
    case Busy: return PairingError::busy();
    default: return PairingError::rejected(code);
    }
}

std::string_view field_name(Type type) {
    switch (type) {
    case Type::Identifier: return "identifier";
    case Type::Salt: return "salt";
    case Type::PublicKey: return "public key";
    case Type::Proof: return "proof";
    case Type::EncryptedData: return "encrypted data";
    case Type::Signature: return "signature";
    default: return "item";
    }
}

// Accepts 1 to 64 ASCII letters, digits, hyphens and colons. The size test comes first because
// `all_of` is true for empty text, and the 0x80 test keeps the locale from admitting other
// letters.
bool is_usable_identifier(const std::string& text) {
    return !text.empty() && text.size() <= 64 && std::ranges::all_of(text, [](unsigned char character) {
        return character < 0x80 && (std::isalnum(character) || character == '-' || character == ':');
    });
}

} // namespace

Request pairing_request(Exchange exchange, const tlv8::Items& items) {
    return {.method = "POST",
            .uri = exchange == Exchange::Verify ? "/pair-verify" : "/pair-setup",
            .content_type = "application/octet-stream",
            .headers = {{"X-Apple-HKP", exchange == Exchange::TransientSetup ? "4" : "3"}},
            .body = tlv8::encode(items)};
}

Result<PairingMessage, PairingError> PairingMessage::from_reply(const Response& response, std::string_view step,
                                                                Exchange exchange) {
    if (!response.ok()) {
        return fail(PairingError::step(step, response.status));
    }
    // The message keeps `step` as a view, so the text behind it must outlive the message. String
    // literals do.
    PairingMessage message(response.body, step);
    if (const auto code = tlv8::error_code(message.items_)) {
        return fail(refusal(*code, exchange));
    }
    return message;
}

Result<Bytes, PairingError> PairingMessage::field(Type type) const {
    if (const auto* value = tlv8::find(items_, type)) {
        return *value;
    }
    return fail(incomplete(type));
}

// The nonce must have at least eight characters, as `first<8>` takes exactly that many. The inner
// message keeps the step name, so its errors point to the same step.
Result<PairingMessage, PairingError> PairingMessage::open(const Key& key, std::string_view nonce) const {
    const auto sealed = TRY(field(Type::EncryptedData));
    if (const auto plain = Cipher(key).open(base::as_bytes(nonce).first<8>(), {}, sealed)) {
        return PairingMessage(*plain, step_);
    }
    return fail(PairingError::decrypt());
}

PairingError PairingMessage::incomplete(Type type) const {
    return PairingError::incomplete(step_, field_name(type));
}

tlv8::Item seal_items(const Key& key, std::string_view nonce, const tlv8::Items& items) {
    Bytes sealed;
    Cipher(key).seal(base::as_bytes(nonce).first<8>(), {}, tlv8::encode(items), sealed);
    return {Type::EncryptedData, sealed};
}

Result<Advertised, PairingError> parse_advertised(const Response& response) {
    if (!response.ok()) {
        return fail(PairingError::step("GET /info", response.status));
    }
    const auto info = TRY(plist::parse(response.body));
    // An identifier that is absent, not text or not usable falls through to the next key: an empty
    // "pi" still lets "deviceID" count. The public key is optional, and a "pk" that is not data is
    // treated as absent.
    for (const auto* key : {"pi", "deviceID"}) {
        if (const auto* identifier = info[key].as<std::string>(); identifier && is_usable_identifier(*identifier)) {
            const auto* public_key = info["pk"].as<Bytes>();
            return Advertised{*identifier, public_key ? std::optional(*public_key) : std::nullopt};
        }
    }
    return fail(PairingError::no_identity());
}

Result<Advertised, PairingError> advertised_identity(Channel& channel) {
    return parse_advertised(TRY(channel.request({"GET", "/info"})));
}

} // namespace corvane::airplay
