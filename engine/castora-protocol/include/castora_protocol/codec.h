#pragma once

#include "base/bytes.h"
#include "base/result.h"

#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}

// Messages are read, written and logged through these functions only: the library's own let invalid text through,
// throw on a missing required field and print secrets. Every failure has the kind FailedPrecondition.
namespace castora_protocol {

enum class UnknownMembers { Refuse, Ignore };

namespace detail {

base::Result<> parse_partial_into(google::protobuf::Message& message, base::ByteView bytes);
base::Result<> parse_into(google::protobuf::Message& message, base::ByteView bytes);
base::Result<> parse_json_into(google::protobuf::Message& message, std::string_view json, UnknownMembers unknown);

} // namespace detail

/// Fails on malformed bytes, text that is not UTF-8, more than 100 levels of nesting and a missing required field.
template <class Message>
base::Result<Message> parse_from_bytes(base::ByteView bytes) {
    Message message;
    TRY(detail::parse_into(message, bytes));
    return message;
}

/// The same, but a missing required field reads as its default.
template <class Message>
base::Result<Message> parse_partial_from_bytes(base::ByteView bytes) {
    Message message;
    TRY(detail::parse_partial_into(message, bytes));
    return message;
}

/// Reads a JSON object by the canonical mapping.
template <class Message>
base::Result<Message> parse_from_json(std::string_view json, UnknownMembers unknown) {
    Message message;
    TRY(detail::parse_json_into(message, json, unknown));
    return message;
}

/// Fails when a required field is missing. Maps are written in key order, so the bytes can serve as a key.
base::Result<base::Bytes> write_to_bytes(const google::protobuf::Message& message);

/// "TokenDomain { domain: "example.com" }", for logs: tokens and credentials are masked, unknown fields left out.
std::string debug_text(const google::protobuf::Message& message);

} // namespace castora_protocol
