#include "ipc/protocol.h"

#include <fmt/core.h>

namespace corvane::ipc {
namespace {

using base::fail;
using base::Json;
using base::Result;

Result<void, ProtocolError> check_length(std::size_t length) {
    if (length == 0) {
        return fail(ProtocolError::empty_frame());
    }
    if (length > MAX_FRAME_LEN) {
        return fail(ProtocolError::frame_too_large(length));
    }
    return {};
}

/// An envelope may also come as the array [v, type, id, payload], with the last two optional.
Json with_named_members(Json message) {
    constexpr std::array keys{"v", "type", "id", "payload"};
    if (!message.is_array() || message.size() > keys.size()) {
        return message;
    }
    Json object;
    for (std::size_t i = 0; i < message.size(); ++i) {
        object[keys[i]] = std::move(message[i]);
    }
    return object;
}

Result<Envelope> read_envelope(std::string_view body) {
    Json message = with_named_members(TRY(base::parse_json(body)));
    return Envelope{
        .version = TRY(base::required_member<std::uint32_t>(message, "v")),
        .type = TRY(base::required_member<std::string>(message, "type")),
        .id = TRY(base::optional_member<std::uint64_t>(message, "id")),
        .payload = std::move(message["payload"]),
    };
}

} // namespace

ProtocolError ProtocolError::version_mismatch(std::uint32_t got) {
    return {Kind::VersionMismatch,
            fmt::format("protocol version mismatch: got {}, expected {}", got, PROTOCOL_VERSION)};
}

ProtocolError ProtocolError::bad_payload(std::string_view type) {
    return {Kind::BadPayload, fmt::format("message payload was missing or malformed for type '{}'", type)};
}

ProtocolError ProtocolError::frame_too_large(std::size_t length) {
    return {Kind::FrameTooLarge, fmt::format("frame of {} bytes exceeds the {} byte limit", length, MAX_FRAME_LEN)};
}

ProtocolError ProtocolError::empty_frame() {
    return {Kind::EmptyFrame, "frame length was zero"};
}

ProtocolError ProtocolError::invalid_json() {
    return {Kind::InvalidJson, "message was not valid JSON"};
}

Result<Envelope, ProtocolError> decode_envelope(std::string_view body) {
    if (auto envelope = read_envelope(body)) {
        return std::move(*envelope);
    }
    return fail(ProtocolError::invalid_json());
}

Result<base::Bytes, ProtocolError> encode_frame(const Envelope& envelope) {
    auto body = fmt::format(R"({{"v":{},"type":{})", envelope.version, base::to_text(envelope.type));
    if (envelope.id) {
        body += fmt::format(R"(,"id":{})", *envelope.id);
    }
    if (!envelope.payload.is_null()) {
        body += R"(,"payload":)" + base::to_text(envelope.payload);
    }
    body += '}';
    TRY(check_length(body.size()));
    return base::concat(base::be_bytes(static_cast<std::uint32_t>(body.size())), base::as_bytes(body));
}

Result<std::optional<Envelope>, ProtocolError> take_frame(base::Bytes& received) {
    base::ByteReader reader(received);
    const auto length = reader.be<std::uint32_t>();
    if (!length) {
        return std::nullopt;
    }
    TRY(check_length(*length));
    const auto body = reader.take(*length);
    if (!body) {
        return std::nullopt;
    }
    auto envelope = TRY(decode_envelope(base::as_text(*body)));
    received.erase(received.begin(), received.end() - std::ssize(reader.rest()));
    return envelope;
}

} // namespace corvane::ipc
