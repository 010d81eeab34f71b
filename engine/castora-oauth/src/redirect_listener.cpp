#include "redirect_listener.h"

#include "base/async/asio.h"
#include "base/async/channel.h"
#include "base/async/select.h"
#include "base/async/spawn.h"
#include "base/log.h"
#include "platform/local_peer.h"

#include <sstream>
#include <unistd.h>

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
    Entrance entrance;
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

Task<base::Result<>> respond(Stream& stream, std::string_view status, std::string_view body,
                             std::string_view location = {}) {
    const auto moved = location.empty() ? std::string() : fmt::format("location: {}\r\n", location);
    const auto response =
        fmt::format("HTTP/1.1 {}\r\n{}content-length: {}\r\n\r\n{}", status, moved, body.size(), body);
    co_return co_await write_all(stream, base::as_bytes(response));
}

/// Another user could have read the entrance on the browser's command line, and could try to answer for the
/// browser. The kernel knows whose socket is at the other end.
bool from_our_user(Stream& stream) {
    const auto owner = platform::local_peer_owner(stream.native_handle());
    if (!owner) {
        logger.debug("Cannot tell whose the connection is: {}", owner.error().message);
    }
    return owner && *owner == ::geteuid();
}

/// Closing over unread headers would reset the connection, and the browser could lose the page.
Task<> close_gracefully(Stream& stream) {
    ::shutdown(stream.native_handle(), SHUT_WR);
    for (base::Bytes ignored; (co_await read_more(stream, ignored)).value_or(false);) {
        ignored.clear();
    }
}

Task<> reply(Stream& stream, const Visit& visit, const std::string& target) {
    if (!from_our_user(stream)) {
        logger.debug("Refusing a request of another user");
        co_await respond(stream, "403 Forbidden", "");
        co_return;
    }
    if (target == visit.entrance.path) {
        co_await respond(stream, "302 Found", "", visit.entrance.sign_in_page);
        co_return;
    }
    auto code = visit.expected.get_code("http://localhost" + target);
    if (!code && code.error().kind != Kind::CodeMissing) {
        logger.debug("Ignoring a request: {}", code.error());
        co_await respond(stream, "404 Not Found", "");
    } else if (const auto shown = co_await respond(stream, "200 OK", visit.message)) {
        visit.outcome.send(std::move(code));
    } else {
        visit.outcome.send(
            base::fail(OAuthError{Kind::ResponseWriteFailed, "cannot answer the browser: " + shown.error().message}));
    }
}

Task<> answer(Stream stream, Visit visit) {
    if (const auto target = co_await read_target(stream)) {
        co_await reply(stream, visit, *target);
        co_await close_gracefully(stream);
    }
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

Task<OAuthResult<std::string>> get_authcode_listener(Listener listener, ExpectedRedirect expected, Entrance entrance,
                                                     std::string message) {
    auto [sender, outcomes] = base::make_channel<OAuthResult<std::string>>();
    auto [outcome, never] = co_await base::first_of(
        outcomes.recv(),
        accept_visits(listener, {std::move(expected), std::move(entrance), std::move(message), sender}));
    co_return std::move(**outcome);
}

} // namespace castora_oauth
