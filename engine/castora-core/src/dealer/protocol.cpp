/*
 * Turns the dealer's text frames into messages and requests, and builds the reply frames.
 * `parse_frame` picks the kind by the `type` member and checks only the envelope; payloads stay
 * encoded until `handle_payload` is called on the result. That second step undoes base64 and then
 * gzip, if the headers name it, and yields bytes, JSON text or a parsed `Request`. Failures come
 * back as `Result` errors for the caller to log.
 */
#include "dealer/protocol.h"

#include "base/encoding.h"
#include "base/log.h"
#include "base/overloaded.h"
#include "castora_core/dealer/request.h"

#define ZLIB_CONST
#include <zlib.h>

namespace castora_core::dealer {
namespace {

using base::Bytes;
using base::Json;
using base::Result;

constexpr base::Logger logger{"castora_core::dealer::protocol"};

auto malformed(std::string text) {
    return base::fail(base::Error::failed_precondition(std::move(text)));
}

auto invalid_field(std::string_view key) {
    return malformed(fmt::format("invalid value for field `{}`", key));
}

Result<Bytes> decode_base64(std::string_view text) {
    auto bytes = base::from_base64(text);
    return bytes ? std::move(bytes) : malformed("base64 decoding failed: " + bytes.error().message);
}

/// Reads the first member of the stream and ignores what follows it.
Result<Bytes> gunzip(base::ByteView packed) {
    // Added to the window bits, this makes zlib expect a gzip header and trailer instead of its
    // own format.
    constexpr int gzip_wrapper = 16;
    z_stream stream{};
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());

    Bytes unpacked;
    int status = inflateInit2(&stream, MAX_WBITS + gzip_wrapper);
    // The buffer grows to 4096, 12288, 28672 bytes and so on, up to one byte more than the limit.
    // That extra byte is what reveals an oversized payload, and it leaves room for output in each
    // round. Input that runs out early makes `inflate` return something other than Z_OK, which
    // ends the loop.
    while (status == Z_OK && stream.total_out <= max_message_size) {
        unpacked.resize(std::min(2 * unpacked.size() + 4096, max_message_size + 1));
        stream.next_out = unpacked.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(unpacked.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    // Cuts off the unused tail. After a failed `inflateInit2` nothing was written, so this leaves
    // an empty buffer and the status check below reports the error.
    unpacked.resize(stream.total_out);
    inflateEnd(&stream);

    if (unpacked.size() > max_message_size) {
        return malformed(fmt::format("gzip decoding failed: more than {} bytes", max_message_size));
    }
    if (status != Z_STREAM_END) {
        return malformed("gzip decoding failed: the data is corrupt or incomplete");
    }
    return unpacked;
}

// A missing header counts as "no". Any value other than exactly "gzip" passes the body through
// unchanged.
Result<Bytes> handle_transfer_encoding(const Headers& headers, Bytes body) {
    const auto header = headers.find("Transfer-Encoding");
    const std::string encoding = header == headers.end() ? "no" : header->second;
    logger.trace("message was sent with {} encoding ", encoding);
    return encoding == "gzip" ? gunzip(body) : std::move(body);
}

// True for an empty array too, so `[]` becomes zero raw bytes and not JSON text.
bool is_byte_array(const Json& value) {
    return value.is_array() &&
           std::ranges::all_of(value, [](const Json& item) { return base::json_as<std::uint8_t>(item).has_value(); });
}

Result<Headers> read_headers(const Json& frame) {
    Headers headers;
    if (const Json* object = base::find_member(frame, "headers")) {
        if (!object->is_object()) {
            return invalid_field("headers");
        }
        for (const auto& [name, value] : object->items()) {
            headers[name] = TRY(base::required_member<std::string>(*object, name));
        }
    }
    return headers;
}

Result<WebsocketMessage> read_message(Json frame) {
    // The value is dropped; the call is there so that a `method` that cannot be read as a string
    // fails the message.
    TRY(base::optional_member<std::string>(frame, "method"));
    WebsocketMessage message{TRY(base::required_member<std::string>(frame, "uri")), {}, {}};
    message.headers = TRY(read_headers(frame));
    if (const auto payloads = frame.find("payloads"); payloads != frame.end()) {
        if (!payloads->is_array()) {
            return invalid_field("payloads");
        }
        // Moves the array out instead of copying it, which is why the frame is taken by value.
        message.payloads = std::move(payloads->get_ref<Json::array_t&>());
    }
    return message;
}

Result<WebsocketRequest> read_request(const Json& frame) {
    WebsocketRequest request;
    request.message_ident = TRY(base::required_member<std::string>(frame, "message_ident"));
    request.key = TRY(base::required_member<std::string>(frame, "key"));
    request.headers = TRY(read_headers(frame));
    const Json* payload = base::find_member(frame, "payload");
    if (!payload) {
        return malformed("missing field `payload`");
    }
    request.compressed = TRY(base::required_member<std::string>(*payload, "compressed"));
    return request;
}

} // namespace

base::Error Message::unexpected_data() const {
    const base::Overloaded describe{
        [](std::monostate) { return std::string("Empty"); },
        [](const Bytes& bytes) { return fmt::format("Raw({} bytes)", bytes.size()); },
        [](const JsonText& json) { return fmt::format("Json({:.200})", json.text); },
    };
    return base::Error::unavailable("received unexpected data " + std::visit(describe, payload));
}

// With no payloads the result is the empty alternative, and more than one is an error. For a
// single one, "aGk=" gives the two bytes of "hi" and `[1, 2]` gives two raw bytes, while `[1,
// 300]` stays JSON text because 300 does not fit a byte. The transfer encoding is applied to the
// byte forms only.
Result<PayloadValue> WebsocketMessage::handle_payload() const {
    if (payloads.empty()) {
        return PayloadValue();
    }
    if (payloads.size() > 1) {
        return malformed(fmt::format("payload had more then one value. had {} values", payloads.size()));
    }
    const Json& value = payloads.front();
    if (!value.is_string() && !is_byte_array(value)) {
        return JsonText{base::to_text(value)};
    }
    auto body = value.is_string() ? TRY(decode_base64(value.get_ref<const std::string&>())) : value.get<Bytes>();
    return TRY(handle_transfer_encoding(headers, std::move(body)));
}

// The steps must run in this order: base64, gzip if the headers say so, the UTF-8 check, then the
// JSON parse.
Result<Request> WebsocketRequest::handle_payload() const {
    const auto body = TRY(handle_transfer_encoding(headers, TRY(decode_base64(compressed))));
    const auto text = base::as_text(body);
    if (!base::is_utf8(text)) {
        return malformed("invalid utf-8 sequence");
    }
    logger.trace("websocket request: {}", text);
    auto request = Request::parse(text);
    return request ? std::move(request) : malformed("deserialization failed: " + request.error().message);
}

Result<MessageOrRequest> parse_frame(std::string_view text) {
    auto frame = TRY(base::parse_json(text));
    const auto type = TRY(base::required_member<std::string>(frame, "type"));
    if (type == "message") {
        return TRY(read_message(std::move(frame)));
    }
    if (type == "request") {
        return TRY(read_request(frame));
    }
    return invalid_field("type");
}

// For key "k" and success this gives {"key":"k","payload":{"success":true},"type":"reply"}. The
// key must be the one from the request being answered.
std::string reply_frame(std::string_view key, bool success) {
    return base::to_text({{"key", key}, {"payload", {{"success", success}}}, {"type", "reply"}});
}

} // namespace castora_core::dealer
