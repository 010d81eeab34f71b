#include "redirect_listener.h"

#include "base/async/asio.h"
#include "base/async/channel.h"
#include "base/async/select.h"
#include "base/async/spawn.h"
#include "base/log.h"

#include <sstream>

namespace castora_oauth {
namespace {

using namespace std::chrono_literals;
using base::Task;
using castora_core::socket::read_more;
using castora_core::socket::Stream;
using castora_core::socket::write_all;
using Kind = OAuthError::Kind;

constexpr base::Logger logger{"castora_oauth"};
constexpr std::size_t max_request_line = 8192;
constexpr auto connection_limit = 10s;
constexpr auto pause_after_failed_accept = 100ms;

struct Visit {
    ExpectedRedirect expected;
    std::string message;
    base::Sender<OAuthResult<std::string>> outcome;
};

/// The second word of the request line, if there is such a line.
Task<std::optional<std::string>> read_target(Stream& stream) {
    base::Bytes received;
    while (!base::as_text(received).contains('\n')) {
        if (received.size() > max_request_line || !(co_await read_more(stream, received)).value_or(false)) {
            co_return std::nullopt;
        }
    }
    std::istringstream line(std::string(base::split(base::as_text(received), '\n').front()));
    std::string method;
    std::string target;
    co_return line >> method >> target ? std::optional(target) : std::nullopt;
}

Task<base::Result<>> respond(Stream& stream, std::string_view status, std::string_view body) {
    const auto response = fmt::format("HTTP/1.1 {}\r\ncontent-length: {}\r\n\r\n{}", status, body.size(), body);
    co_return co_await write_all(stream, base::as_bytes(response));
}

/// Closing over unread headers would reset the connection, and the browser could lose the page.
Task<> close_gracefully(Stream& stream) {
    ::shutdown(stream.native_handle(), SHUT_WR);
    for (base::Bytes ignored; (co_await read_more(stream, ignored)).value_or(false);) {
        ignored.clear();
    }
}

Task<> answer(Stream stream, Visit visit) {
    const auto target = co_await read_target(stream);
    if (!target) {
        co_return;
    }
    auto code = visit.expected.get_code("http://localhost" + *target);
    if (!code && code.error().kind != Kind::CodeMissing) {
        logger.debug("Ignoring a request: {}", code.error());
        co_await respond(stream, "404 Not Found", "");
    } else if (const auto shown = co_await respond(stream, "200 OK", visit.message)) {
        visit.outcome.send(std::move(code));
    } else {
        visit.outcome.send(
            base::fail(OAuthError{Kind::ResponseWriteFailed, "cannot answer the browser: " + shown.error().message}));
    }
    co_await close_gracefully(stream);
}

Task<> accept_visits(Listener& listener, Visit visit) {
    while (true) {
        auto [error, stream] = co_await listener.async_accept(base::use_task);
        if (error) {
            co_await base::sleep_for(pause_after_failed_accept);
        } else {
            base::spawn(base::timeout(connection_limit, answer(std::move(stream), visit))).detach();
        }
    }
}

} // namespace

OAuthResult<Listener> bind_listener(const boost::asio::ip::tcp::endpoint& address) {
    const auto text = (std::ostringstream() << address).str();
    try {
        Listener listener(base::Runtime::current().io(), address);
        logger.info("OAuth server listening on {}", text);
        return listener;
    } catch (const boost::system::system_error& error) {
        return base::fail(
            OAuthError{Kind::ListenerBindFailed, fmt::format("cannot listen on {}: {}", text, error.code().message())});
    }
}

Task<OAuthResult<std::string>> get_authcode_listener(Listener listener, ExpectedRedirect expected,
                                                     std::string message) {
    auto [sender, outcomes] = base::make_channel<OAuthResult<std::string>>();
    auto [outcome, never] = co_await base::first_of(
        outcomes.recv(), accept_visits(listener, {std::move(expected), std::move(message), sender}));
    co_return std::move(**outcome);
}

} // namespace castora_oauth
