#pragma once

#include "airplay/errors.h"
#include "base/bytes.h"

namespace corvane::airplay {

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view binary_plist_type = "application/x-apple-binary-plist";

/// A request or a reply as it arrived.
struct Message {
    /// The first header of that name, in any letter case.
    std::optional<std::string_view> header(std::string_view name) const;

    std::string start_line;
    Headers headers;
    base::Bytes body;
};

struct Request {
    std::string_view method;
    std::string_view uri{};
    std::string_view content_type{};
    Headers headers{};
    base::Bytes body{};
};

struct Response {
    static Result<Response, RtspError> from(Message message);

    bool ok() const { return status == 200; }

    std::uint16_t status;
    base::Bytes body;
};

/// `authority` is the receiver's "host:port".
base::Bytes encode_request(const Request& request, std::string_view authority, std::uint32_t cseq);

/// Removes the first message from `received` and returns it, or nothing until it is all there.
Result<std::optional<Message>, RtspError> take_message(base::Bytes& received);

/// Whether the reply names a request that came before the one numbered `cseq`.
bool answers_earlier_request(const Message& reply, std::uint32_t cseq);

} // namespace corvane::airplay
