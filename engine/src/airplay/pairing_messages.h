#pragma once

#include "airplay/pairing.h"
#include "airplay/tlv8.h"

// What the pairing exchanges have in common.
namespace corvane::airplay {

enum class Exchange { TransientSetup, CodeSetup, Verify };

Request pairing_request(Exchange exchange, const tlv8::Items& items);

/// The items of one pairing message. Errors name the step that it belongs to.
class PairingMessage {
public:
    /// Fails for a status other than 200 and for an Error item.
    static Result<PairingMessage, PairingError> from_reply(const Response& response, std::string_view step,
                                                           Exchange exchange);

    /// `Incomplete` when the item is missing.
    Result<Bytes, PairingError> field(tlv8::Type type) const;

    /// `Incomplete` also when the item has another length.
    template <class Array>
    Result<Array, PairingError> fixed(tlv8::Type type) const {
        if (const auto value = exactly<Array>(TRY(field(type)))) {
            return *value;
        }
        return fail(incomplete(type));
    }

    /// The message inside the EncryptedData item.
    Result<PairingMessage, PairingError> open(const Key& key, std::string_view nonce) const;

    PairingError incomplete(tlv8::Type type) const;

private:
    PairingMessage(ByteView bytes, std::string_view step) : items_(tlv8::decode(bytes)), step_(step) {}

    tlv8::Items items_;
    std::string_view step_;
};

/// An EncryptedData item that holds `items`. The nonce has eight characters.
tlv8::Item seal_items(const Key& key, std::string_view nonce, const tlv8::Items& items);

/// Reads the reply to GET /info.
Result<Advertised, PairingError> parse_advertised(const Response& response);
Result<Advertised, PairingError> advertised_identity(Channel& channel);

} // namespace corvane::airplay
