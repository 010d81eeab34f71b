/*
 * Runs a WebSocket client connection as coroutines on top of Beast. `connect` opens the TCP
 * connection, does the TLS handshake for wss, then the upgrade; after that `read`, `write`, `ping`
 * and `close` work on the shared `State`. Each awaited step starts a Beast operation whose handler
 * reports through an `Operation` channel and holds the `State`, so a waiter that is cancelled
 * leaves no dangling buffers behind. Destroying the `WebSocket` closes the socket, which makes
 * pending operations finish and release the state.
 */
#include "dealer/web_socket.h"

#include "base/async/channel.h"
#include "base/log.h"
#include "castora_core/socket.h"
#include "dealer/carrier.h"
#include "http/url.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace castora_core::dealer {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using base::Result;
using base::Task;
using boost::system::error_code;

constexpr base::Logger logger{"castora_core::dealer"};
constexpr std::size_t read_size = std::size_t{64} << 10;

auto failure(std::string text) {
    return base::fail(base::Error::failed_precondition(std::move(text)));
}

// A given file is used instead of the system's certificates, not in addition to them.
Result<ssl::context> tls_context(const std::optional<std::filesystem::path>& ca_file) {
    ssl::context context(ssl::context::tls_client);
    context.set_options(ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    context.set_verify_mode(ssl::verify_peer);
    error_code error;
    if (ca_file ? context.load_verify_file(*ca_file, error) : context.set_default_verify_paths(error)) {
        return failure("could not connect: the trusted certificates cannot be read");
    }
    return context;
}

/// One operation of the stream. Its handler keeps the stream alive, so whoever waits can leave at any time.
class Operation {
public:
    // Moves the sender out, so an `Operation` serves one call only. The defaulted size lets the
    // same handler fit operations that report a byte count and those that do not.
    auto handler(std::shared_ptr<void> stream) {
        return [stream = std::move(stream), done = std::move(channel_.sender)](error_code error, std::size_t = 0) {
            done.send(error);
        };
    }

    Task<error_code> outcome() {
        // If the handler is destroyed without having run, the channel ends empty and the waiter
        // sees an aborted operation.
        co_return (co_await channel_.receiver.recv()).value_or(asio::error::operation_aborted);
    }

private:
    base::Channel<error_code> channel_ = base::make_channel<error_code>();
};

} // namespace

// Whatever a running operation touches lives here and not in a coroutine frame. `tls` must stay
// declared before `stream`, which is built from it and has to be destroyed first. The control
// callback captures `this`, so a `State` must not move once it is made.
struct WebSocket::State {
    State(asio::ip::tcp::socket socket, ssl::context context, bool secure)
        : tls(std::move(context)), stream(std::move(socket), tls, secure) {
        // Beast would fail the connection for an oversized message; `read` only drops the message.
        stream.read_message_max(0);
        // Each message goes out as one frame.
        stream.auto_fragment(false);
        // Beast calls this only from within a read, so pongs and close frames go unnoticed unless
        // a `read` is under way.
        stream.control_callback([this](websocket::frame_type type, boost::beast::string_view) {
            if (type == websocket::frame_type::pong) {
                logger.trace("Received pong");
                pong_received = true;
            }
            close_received |= type == websocket::frame_type::close;
        });
    }

    ssl::context tls;
    websocket::stream<Carrier, false> stream;
    websocket::response_type upgrade;
    boost::beast::flat_buffer incoming;
    std::string outgoing;
    bool pinging = false;
    bool pong_received = false;
    bool close_received = false;
};

Task<Result<WebSocket>> WebSocket::connect(Address address) {
    const auto url = http::Url::parse(address.url);
    if (!url || (url->scheme != "wss" && url->scheme != "ws")) {
        co_return failure("the dealer's address is not a valid WebSocket URL");
    }
    const bool secure = url->scheme == "wss";
    const std::uint16_t default_port = secure ? 443 : 80;
    const auto port = url->port.value_or(default_port);

    auto context = CO_TRY(tls_context(address.ca_file));
    auto connection = CO_TRY(co_await socket::connect(url->host, port, address.proxy));
    const auto state = std::make_shared<State>(std::move(connection), std::move(context), secure);
    // From here on an early return closes the socket through the destructor.
    WebSocket web_socket(state);
    if (secure) {
        CO_TRY(co_await web_socket.secure(url->host));
    }

    // An IPv6 literal needs brackets to keep its colons apart from the port's: `::1` on port 8443
    // gives `[::1]:8443`, and on the scheme's default port just `[::1]`.
    const auto host = url->host.contains(':') ? fmt::format("[{}]", url->host) : url->host;
    const auto authority = port == default_port ? host : fmt::format("{}:{}", host, port);
    const auto target = url->query ? fmt::format("{}?{}", url->path, *url->query) : url->path;
    Operation upgrade;
    state->stream.async_handshake(state->upgrade, authority, target, upgrade.handler(state));
    if (const auto error = co_await upgrade.outcome()) {
        co_return failure(error == websocket::error::upgrade_declined
                              ? fmt::format("the connection was refused with status {}", state->upgrade.result_int())
                              : "could not connect: the WebSocket handshake failed");
    }
    co_return web_socket;
}

// Must finish before the upgrade is sent. The host given here is also the name that the server's
// certificate has to match.
Task<Result<>> WebSocket::secure(const std::string& host) {
    auto& tls = state_->stream.next_layer().tls();
    tls.set_verify_callback(ssl::host_name_verification(host));
    // The server name extension takes names only.
    error_code not_an_address;
    // An error from `make_address` means that the host is a name, so only then is it sent to the
    // server.
    if (asio::ip::make_address(host, not_an_address); not_an_address) {
        SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
    }
    Operation handshake;
    tls.async_handshake(ssl::stream_base::client, handshake.handler(state_));
    if (co_await handshake.outcome()) {
        // The verify result tells a rejected certificate from any other handshake failure.
        co_return failure(SSL_get_verify_result(tls.native_handle()) == X509_V_OK
                              ? "could not connect: the TLS handshake failed"
                              : "could not connect: the server's certificate was refused");
    }
    co_return {};
}

// A moved-from object has no state and nothing to close. No close frame is sent here; `close` does
// that.
WebSocket::~WebSocket() {
    if (state_) {
        boost::beast::close_socket(boost::beast::get_lowest_layer(state_->stream));
    }
}

// Reads one whole message, piece by piece. Past the limit the pieces are still read but no longer
// stored, so the next call starts at a new message. With a limit of 100 and two pieces of 60, the
// first is kept, the total becomes 120 and the result is Oversized; exactly 100 would still be
// accepted. Binary messages are reported without their content, whatever their size.
Task<Result<WebSocket::Frame>> WebSocket::read(std::size_t limit) {
    auto& stream = state_->stream;
    std::string text;
    std::size_t size = 0;
    do {
        state_->incoming.clear();
        Operation piece;
        stream.async_read_some(state_->incoming, read_size, piece.handler(state_));
        if (const auto error = co_await piece.outcome()) {
            // Once the server's close frame has arrived, the error is just the end of the stream,
            // not a failure.
            co_return state_->close_received ? Result<Frame>(Frame{Frame::Kind::Closed}) : failure(error.message());
        }
        size += state_->incoming.size();
        if (size <= limit) {
            text.append(static_cast<const char*>(state_->incoming.data().data()), state_->incoming.size());
        }
    } while (!stream.is_message_done());

    if (stream.got_binary()) {
        co_return Frame{Frame::Kind::Binary};
    }
    co_return size > limit ? Frame{Frame::Kind::Oversized} : Frame{Frame::Kind::Text, std::move(text)};
}

// The text moves into the state because Beast reads it until the write completes, even if the
// caller has stopped waiting. There is one such buffer, so a write must complete before the next
// begins. An error after the server's close frame counts as success.
Task<Result<>> WebSocket::write(std::string text) {
    state_->outgoing = std::move(text);
    Operation writing;
    state_->stream.async_write(asio::buffer(state_->outgoing), writing.handler(state_));
    const auto error = co_await writing.outcome();
    co_return error && !state_->close_received ? failure(error.message()) : Result<>();
}

void WebSocket::ping() {
    // Reset on each call, so `pong_received` speaks of the time since the latest `ping`. Any pong
    // sets it, as its content is not compared.
    state_->pong_received = false;
    // Beast takes one ping at a time.
    if (!std::exchange(state_->pinging, true)) {
        state_->stream.async_ping({}, [state = state_](error_code) { state->pinging = false; });
    }
}

bool WebSocket::pong_received() const {
    return state_->pong_received;
}

// Sends a close frame without a code and waits for the server's answer. A stream that is not open
// counts as closed already, so calling this again does no harm.
Task<Result<>> WebSocket::close() {
    if (!state_->stream.is_open()) {
        co_return {};
    }
    Operation closing;
    state_->stream.async_close(websocket::close_code::none, closing.handler(state_));
    const auto error = co_await closing.outcome();
    // Many servers hang up without ending TLS first.
    const bool hung_up = error == ssl::error::stream_truncated || error == asio::error::eof ||
                         error == asio::error::connection_reset || error == asio::error::broken_pipe;
    co_return !error || hung_up || state_->close_received ? Result<>() : failure(error.message());
}

} // namespace castora_core::dealer
