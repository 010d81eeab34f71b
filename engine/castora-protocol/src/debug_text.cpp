/*
 * Renders a message as a single line of text with its secrets masked. `debug_text` works on a
 * copy, from which it drops the unknown fields; `redact` then walks the set fields, descending
 * into nested messages, and `is_secret` decides by a field's full name which values to mask.
 */
#include "castora_protocol/codec.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <array>
#include <memory>

namespace castora_protocol {
namespace {

namespace pb = google::protobuf;

/// A field is secret when its full name starts with one of these.
constexpr auto secret_prefixes = std::to_array<std::string_view>({
    "castora_protocol.authentication.APWelcome.field_50",
    "castora_protocol.authentication.APWelcome.reusable_auth_credentials",
    "castora_protocol.authentication.AccountInfoFacebook.",
    "castora_protocol.authentication.LibspotifyAppKey.",
    "castora_protocol.authentication.LoginCredentials.auth_data",
    "castora_protocol.authentication.PeerTicketOld.",
    "castora_protocol.clienttoken_http.GrantedTokenResponse.token",
    "castora_protocol.code.CodeSolution.",
    "castora_protocol.credentials.",
    "castora_protocol.login5.LoginOk.access_token",
    "castora_protocol.login5.LoginOk.stored_credential",
    "castora_protocol.login5.LoginRequest.field_2",
    "castora_protocol.login5.LoginResponse.field_",
    "castora_protocol.storage_resolve.StorageResolveResponse.cdn_url",
    "socialconnect.Session.join_session_",
});

// `CPPTYPE_STRING` covers both `string` and `bytes`, the types that the string setters in `redact`
// accept. The full name comes from the declaring message, not from the path to it, so a secret is
// found at whatever depth it is nested. A prefix that ends in a dot covers a whole message or
// package, and one without also matches longer field names.
bool is_secret(const pb::FieldDescriptor& field) {
    return field.cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING &&
           std::ranges::any_of(secret_prefixes, [&](auto prefix) { return field.full_name().starts_with(prefix); });
}

void redact(pb::Message& message) {
    constexpr auto mask = "<redacted>";
    const pb::Reflection& reflection = *message.GetReflection();
    std::vector<const pb::FieldDescriptor*> fields;
    // Only fields that are set, or lists that are not empty, are listed, so the mask never makes
    // an absent field appear present.
    reflection.ListFields(message, &fields);
    for (const pb::FieldDescriptor* field : fields) {
        if (field->is_repeated()) {
            // Repeated fields need the indexed accessors. Maps come this way as well, as repeated
            // entry messages. The number of elements stays visible.
            for (int i = 0; i < reflection.FieldSize(message, field); ++i) {
                if (is_secret(*field)) {
                    reflection.SetRepeatedString(&message, field, i, mask);
                } else if (field->message_type()) {
                    redact(*reflection.MutableRepeatedMessage(&message, field, i));
                }
            }
        } else if (is_secret(*field)) {
            reflection.SetString(&message, field, mask);
        } else if (field->message_type()) {
            redact(*reflection.MutableMessage(&message, field));
        }
    }
}

} // namespace

std::string debug_text(const pb::Message& message) {
    // `New` makes an empty message of the same concrete type, which the caller owns. Masking
    // overwrites values, so it cannot be done on `message` itself.
    const std::unique_ptr<pb::Message> copy(message.New());
    copy->CopyFrom(message);
    // Nothing says whether an unknown field is a secret.
    copy->DiscardUnknownFields();
    // This has to come before the text is made, as `ShortDebugString` prints whatever the copy
    // then holds.
    redact(*copy);
    return message.GetDescriptor()->name() + " { " + copy->ShortDebugString() + " }";
}

} // namespace castora_protocol
