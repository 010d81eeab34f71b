// Input: the body of a pairing reply.

#include "airplay/pairing_messages.h"
#include "support/harness.h"

using namespace corvane::airplay;

void fuzz::exercise(Input input) {
    const auto items = tlv8::decode(input);
    const auto encoded = tlv8::encode(items);
    require(encoded.size() <= input.size(), "decoding invents no bytes");
    // Compares items, not bytes, as the encoding may be shorter than the input.
    require(tlv8::decode(encoded) == items, "items survive encoding");

    for (const auto exchange : {Exchange::TransientSetup, Exchange::CodeSetup, Exchange::Verify}) {
        const auto message = PairingMessage::from_reply({200, base::to_bytes(input)}, "M2", exchange);
        // Holds both ways: a reply with an Error item must give no message, and one without must
        // give a message.
        require(message.has_value() != tlv8::error_code(items).has_value(), "an Error item, and only that, fails");
        if (message) {
            // Either outcome is acceptable, so the result is dropped; the call just has to return.
            std::ignore = message->fixed<Key>(tlv8::Type::PublicKey);
            require(!message->open(Key{}, "PV-Msg02"), "a forged message does not open");
        }
    }
}
