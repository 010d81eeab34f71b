#include "airplay/rtsp_message.h"

#include <sstream>

namespace corvane::airplay {
namespace {

constexpr std::size_t max_head_bytes = 65'536;
constexpr std::size_t max_body_bytes = 524'288;
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view head_end = "\r\n\r\n";

/// Receivers expect every other method, FLUSHBUFFERED among them, as HTTP.
constexpr std::array<std::string_view, 9> rtsp_methods{"SETUP",         "FLUSH",         "RECORD",
                                                       "TEARDOWN",      "ANNOUNCE",      "SETPEERS",
                                                       "SET_PARAMETER", "GET_PARAMETER", "SETRATEANCHORTIME"};

template <std::unsigned_integral T>
std::optional<T> parse_number(std::string_view text) {
    text = base::trim(text);
    return base::parse_integer<T>(text.substr(text.starts_with('+') ? 1 : 0));
}

/// Every line of `head` has its line end.
Message parse_head(std::string_view head) {
    const auto take_line = [&head] {
        const auto line = head.substr(0, head.find(line_end));
        head.remove_prefix(line.size() + line_end.size());
        return line;
    };
    Message message{.start_line = std::string(take_line())};
    while (!head.empty()) {
        const auto line = take_line();
        if (const auto colon = line.find(": "); colon != std::string_view::npos) {
            message.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
    }
    return message;
}

/// A length that cannot be read, or a second one, leaves unknown where the body ends and the next message starts.
Result<std::uint64_t, RtspError> body_length(const Headers& headers) {
    std::optional<std::uint64_t> length;
    for (const auto& [name, value] : headers) {
        if (!base::equals_ignoring_case(name, "Content-Length")) {
            continue;
        }
        const auto number = parse_number<std::uint64_t>(value);
        if (!number || length) {
            return fail(RtspError::malformed_head());
        }
        length = number;
    }
    return length.value_or(0);
}

} // namespace

std::optional<std::string_view> Message::header(std::string_view name) const {
    for (const auto& [candidate, value] : headers) {
        if (base::equals_ignoring_case(candidate, name)) {
            return value;
        }
    }
    return std::nullopt;
}

Result<Response, RtspError> Response::from(Message message) {
    std::string version;
    std::string number;
    std::istringstream(message.start_line) >> version >> number;
    const auto status = parse_number<std::uint16_t>(number);
    if (!status) {
        return fail(RtspError::malformed_head());
    }
    return Response{*status, std::move(message.body)};
}

base::Bytes encode_request(const Request& request, std::string_view authority, std::uint32_t cseq) {
    const bool is_rtsp = std::ranges::find(rtsp_methods, request.method) != rtsp_methods.end();
    auto head = fmt::format("{} {} {}\r\nHost: {}\r\nUser-Agent: AirPlay/960.13.1\r\nCSeq: {}\r\n", request.method,
                            request.uri, is_rtsp ? "RTSP/1.0" : "HTTP/1.1", authority, cseq);
    if (!request.content_type.empty()) {
        head += fmt::format("Content-Type: {}\r\n", request.content_type);
    }
    for (const auto& [name, value] : request.headers) {
        head += fmt::format("{}: {}\r\n", name, value);
    }
    head += fmt::format("Content-Length: {}\r\n\r\n", request.body.size());
    return base::concat(base::as_bytes(head), request.body);
}

Result<std::optional<Message>, RtspError> take_message(base::Bytes& received) {
    const auto text = base::as_text(received).substr(0, max_head_bytes);
    const auto head_length = text.find(head_end);
    if (head_length == std::string_view::npos) {
        if (text.size() == max_head_bytes) {
            return fail(RtspError::malformed_head());
        }
        return std::nullopt;
    }
    auto message = parse_head(text.substr(0, head_length + line_end.size()));
    const auto length = TRY(body_length(message.headers));
    if (length > max_body_bytes) {
        return fail(RtspError::body_too_large(length, max_body_bytes));
    }

    base::ByteReader reader(base::ByteView(received).subspan(head_length + head_end.size()));
    const auto body = reader.take(length);
    if (!body) {
        return std::nullopt;
    }
    message.body = base::to_bytes(*body);
    received.erase(received.begin(), received.end() - std::ssize(reader.rest()));
    return message;
}

bool answers_earlier_request(const Message& reply, std::uint32_t cseq) {
    return parse_number<std::uint32_t>(reply.header("CSeq").value_or("")).value_or(cseq) < cseq;
}

} // namespace corvane::airplay
