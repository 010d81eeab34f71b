#pragma once

#include "base/bytes.h"
#include "castora_protocol/codec.h"

#include <map>
#include <string>
#include <variant>

namespace castora_core::dealer {

/// Names are as they arrived, letter case included.
using Headers = std::map<std::string, std::string>;

struct JsonText {
    std::string text;

    bool operator==(const JsonText&) const = default;
};

/// Nothing, bytes or JSON.
using PayloadValue = std::variant<std::monostate, base::Bytes, JsonText>;

/// A Protocol Buffers message, or the JSON that did not map onto one.
template <class T>
using FallbackWrapper = std::variant<T, JsonText>;

/// A push, decoded.
struct Message {
    std::string uri;
    Headers headers;
    PayloadValue payload;

    /// Reads a payload of bytes as the Protocol Buffers message `T`.
    template <class T>
    static base::Result<T> from_raw(Message message) {
        if (const auto* bytes = std::get_if<base::Bytes>(&message.payload)) {
            return castora_protocol::parse_from_bytes<T>(*bytes);
        }
        return base::fail(message.unexpected_data());
    }

    /// Reads a JSON payload as the Protocol Buffers message `T`, ignoring members that `T` does not know.
    template <class T>
    static base::Result<FallbackWrapper<T>> try_from_json(Message message) {
        auto* json = std::get_if<JsonText>(&message.payload);
        if (!json) {
            return base::fail(message.unexpected_data());
        }
        auto parsed = castora_protocol::parse_from_json<T>(json->text, castora_protocol::UnknownMembers::Ignore);
        return parsed ? FallbackWrapper<T>(std::move(*parsed)) : FallbackWrapper<T>(std::move(*json));
    }

private:
    base::Error unexpected_data() const;
};

} // namespace castora_core::dealer
