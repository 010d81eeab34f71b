#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace castora_core::dealer {

/// The stream under a WebSocket: TCP, with or without TLS. One type for both, so that Beast is instantiated once.
class Carrier {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using executor_type = Socket::executor_type;

    Carrier(Socket socket, boost::asio::ssl::context& context, bool secure)
        : tls_(std::move(socket), context), secure_(secure) {}

    boost::asio::ssl::stream<Socket>& tls() { return tls_; }
    Socket& next_layer() { return tls_.next_layer(); }
    executor_type get_executor() { return tls_.get_executor(); }

    void async_read_some(const auto& buffers, auto handler) {
        with_stream([&](auto& stream) { stream.async_read_some(buffers, std::move(handler)); });
    }

    void async_write_some(const auto& buffers, auto handler) {
        with_stream([&](auto& stream) { stream.async_write_some(buffers, std::move(handler)); });
    }

    template <class Handler>
    friend void async_teardown(boost::beast::role_type role, Carrier& carrier, Handler&& handler) {
        carrier.with_stream([&](auto& stream) {
            using boost::beast::async_teardown;
            using boost::beast::websocket::async_teardown;
            async_teardown(role, stream, std::forward<Handler>(handler));
        });
    }

private:
    void with_stream(auto use) { secure_ ? use(tls_) : use(next_layer()); }

    boost::asio::ssl::stream<Socket> tls_;
    bool secure_;
};

} // namespace castora_core::dealer
