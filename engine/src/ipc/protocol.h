#pragma once

#include "base/bytes.h"
#include "base/json.h"

namespace corvane::ipc {

constexpr std::uint32_t PROTOCOL_VERSION = 1;
/// The largest frame body in either direction.
constexpr std::size_t MAX_FRAME_LEN = 262'144;

/// Ties a reply to its command.
using MessageId = std::optional<std::uint64_t>;

/// One control message, in either direction.
struct Envelope {
    std::uint32_t version = PROTOCOL_VERSION;
    std::string type;
    MessageId id;
    /// Null when there is none.
    base::Json payload;

    /// A member of the payload, if it is there and is a `T`.
    template <class T>
    std::optional<T> field(std::string_view key) const {
        return base::optional_member<T>(payload, key).value_or(std::nullopt);
    }

    bool operator==(const Envelope&) const = default;
};

struct ProtocolError {
    enum class Kind { VersionMismatch, BadPayload, FrameTooLarge, EmptyFrame, InvalidJson };

    static ProtocolError version_mismatch(std::uint32_t got);
    static ProtocolError bad_payload(std::string_view type);
    static ProtocolError frame_too_large(std::size_t length);
    static ProtocolError empty_frame();
    static ProtocolError invalid_json();

    const std::string& to_string() const { return text; }

    Kind kind;
    std::string text;
};

/// Reads one frame body.
base::Result<Envelope, ProtocolError> decode_envelope(std::string_view body);

/// The length word and the body.
base::Result<base::Bytes, ProtocolError> encode_frame(const Envelope& envelope);

/// Takes the first frame off the bytes received so far; nothing while it is incomplete. A bad length
/// is refused as soon as its four bytes are in.
base::Result<std::optional<Envelope>, ProtocolError> take_frame(base::Bytes& received);

} // namespace corvane::ipc
