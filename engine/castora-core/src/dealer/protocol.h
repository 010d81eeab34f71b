#pragma once

#include "base/json.h"
#include "castora_core/dealer/message.h"

// What travels in the dealer's text frames.
namespace castora_core::dealer {

struct Request;

/// The most that a frame, or a payload once it is unpacked, may hold.
constexpr std::size_t max_message_size = std::size_t{64} << 20;

struct WebsocketMessage {
    std::string uri;
    Headers headers;
    base::Json::array_t payloads;

    base::Result<PayloadValue> handle_payload() const;
};

struct WebsocketRequest {
    std::string message_ident;
    std::string key;
    Headers headers;
    /// Base64. Despite its name it is gzipped only when the headers say so.
    std::string compressed;

    base::Result<Request> handle_payload() const;
};

using MessageOrRequest = std::variant<WebsocketMessage, WebsocketRequest>;

base::Result<MessageOrRequest> parse_frame(std::string_view text);

std::string reply_frame(std::string_view key, bool success);

} // namespace castora_core::dealer
