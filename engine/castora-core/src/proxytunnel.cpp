#include "proxytunnel.h"

#include "base/text.h"

#include <boost/url/parse.hpp>

namespace castora_core::proxytunnel {
namespace {

constexpr std::size_t max_headers = 16;
constexpr std::size_t max_head_size = 64 * 1024;

Result<> require(bool holds, std::string_view complaint) {
    return holds ? Result<>() : fail(Error::unknown(std::string(complaint)));
}

struct Status {
    unsigned code;
    std::string_view reason;
};

Result<Status> parse_status_line(std::string_view line) {
    TRY(require(line.starts_with("HTTP/1.0 ") || line.starts_with("HTTP/1.1 "), "invalid HTTP version"));
    const auto rest = line.substr(line.find(' ') + 1);
    const auto digits = rest.substr(0, rest.find(' '));
    const auto code = base::parse_integer<unsigned>(digits);
    TRY(require(code && digits.size() == 3, "invalid response status"));
    const auto reason = base::trim(rest.substr(digits.size()));
    return Status{*code, reason.empty() ? "no reason" : reason};
}

Result<> check_header(std::string_view line) {
    const auto is_token = [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").contains(c);
    };
    const auto name = line.substr(0, line.find(':'));
    TRY(require(!name.empty() && name != line && std::ranges::all_of(name, is_token), "invalid header name"));
    return require(std::ranges::none_of(line, [](unsigned char c) { return c != '\t' && std::iscntrl(c); }),
                   "invalid header value");
}

} // namespace

Result<SocketAddress> address_of(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed || parsed->encoded_host().empty()) {
        return fail(Error::failed_precondition("No host name in the URL"));
    }
    const auto port = parsed->port().empty() ? boost::urls::default_port(parsed->scheme_id()) : parsed->port_number();
    if (port == 0) {
        return fail(Error::failed_precondition("No port number in the URL"));
    }
    return SocketAddress{parsed->host_address(), port};
}

Result<bool> tunnel_stands(std::string_view received) {
    auto lines = base::split(received, '\n');
    lines.pop_back();
    std::optional<Status> status;
    std::size_t headers = 0;
    for (auto line : lines) {
        line.remove_suffix(line.ends_with('\r'));
        TRY(require(!line.contains('\r'), "invalid new line"));
        if (!status) {
            status = TRY(parse_status_line(line));
        } else if (line.empty()) {
            TRY(require(status->code == 200, fmt::format("Proxy responded with {}: {}", status->code, status->reason)));
            return true;
        } else {
            TRY(check_header(line));
            TRY(require(++headers <= max_headers, "too many headers"));
        }
    }
    TRY(require(received.size() <= max_head_size, "Malformed response from proxy"));
    return false;
}

base::Task<Result<>> proxy_connect(socket::Stream& stream, SocketAddress target) {
    // The host comes from the resolve service and must not be able to add to the request.
    CO_TRY(require(std::ranges::all_of(target.host, [](unsigned char c) { return std::isgraph(c); }), "invalid token"));
    const auto request = fmt::format("CONNECT {} HTTP/1.1\r\n\r\n", target);
    CO_TRY(co_await socket::write_all(stream, base::as_bytes(request)));
    // We speak first through the tunnel, so nothing can follow the head.
    base::Bytes received;
    do {
        const bool open = CO_TRY(co_await socket::read_more(stream, received));
        CO_TRY(require(open, "Early EOF from proxy"));
    } while (!CO_TRY(tunnel_stands(base::as_text(received))));
    co_return {};
}

} // namespace castora_core::proxytunnel
