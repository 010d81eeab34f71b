#include "castora_core/socket.h"

#include "base/async/asio.h"
#include "base/async/blocking.h"
#include "base/handle.h"
#include "base/log.h"
#include "proxytunnel.h"

#include <boost/asio/write.hpp>
#include <netdb.h>

namespace castora_core::socket {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using base::Task;

constexpr base::Logger logger{"castora_core::socket"};

Result<std::vector<tcp::endpoint>> ask_resolver(const std::string& host, std::uint16_t port) {
    const addrinfo hints{.ai_socktype = SOCK_STREAM};
    addrinfo* first = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &first)) {
        return fail(Error::unknown(fmt::format("failed to lookup address information: {}", ::gai_strerror(error))));
    }
    const base::Handle<addrinfo, ::freeaddrinfo> list(first);
    std::vector<tcp::endpoint> endpoints;
    for (const auto* entry = list.get(); entry; entry = entry->ai_next) {
        auto& endpoint = endpoints.emplace_back();
        std::memcpy(endpoint.data(), entry->ai_addr, std::min<std::size_t>(entry->ai_addrlen, endpoint.capacity()));
        endpoint.port(port);
    }
    return endpoints;
}

Task<Result<Stream>> connect_directly(SocketAddress address, std::string_view none_found) {
    const auto endpoints = CO_TRY(co_await look_up(std::move(address.host), address.port));
    if (endpoints.empty()) {
        co_return fail(Error::not_found(std::string(none_found)));
    }
    // A name often has an IPv6 and an IPv4 address, and only one of them may be reachable: try each in turn.
    boost::system::error_code last_error;
    for (const auto& endpoint : endpoints) {
        Stream stream(base::Runtime::current().io());
        last_error = co_await stream.async_connect(endpoint, base::use_task);
        if (!last_error) {
            // Small packets that wait for an answer must not wait for each other too.
            boost::system::error_code ignored;
            std::ignore = stream.set_option(tcp::no_delay(true), ignored);
            co_return stream;
        }
        logger.debug("could not connect to {}: {}", endpoint.address().to_string(), last_error.message());
    }
    co_return fail(Error::from(last_error));
}

/// Credentials in the URL are not used, and not shown either.
std::string without_user(std::string url) {
    const auto authority = url.find("//");
    const auto at = url.rfind('@');
    return authority < at && at != std::string::npos ? url.erase(authority + 2, at - authority - 1) : url;
}

} // namespace

Task<Result<std::vector<tcp::endpoint>>> look_up(std::string host, std::uint16_t port) {
    boost::system::error_code not_literal;
    const auto literal = asio::ip::make_address(host, not_literal);
    if (!not_literal) {
        co_return std::vector{tcp::endpoint(literal, port)};
    }
    co_return co_await base::run_blocking([=] { return ask_resolver(host, port); });
}

Task<Result<Stream>> connect(std::string host, std::uint16_t port, std::optional<std::string> proxy) {
    SocketAddress target{std::move(host), port};
    if (!proxy) {
        co_return co_await connect_directly(std::move(target), "Can't resolve access point address");
    }
    logger.info("Using proxy \"{}\"", without_user(*proxy));
    auto address = CO_TRY(proxytunnel::address_of(*proxy));
    auto stream = CO_TRY(co_await connect_directly(std::move(address), "Can't resolve proxy server address"));
    CO_TRY(co_await proxytunnel::proxy_connect(stream, std::move(target)));
    co_return stream;
}

Task<Result<>> write_all(Stream& stream, base::ByteView bytes) {
    const auto [error, count] =
        co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), base::use_task);
    co_return error ? fail(Error::from(error)) : Result<>();
}

Task<Result<bool>> read_more(Stream& stream, base::Bytes& buffer) {
    // Waiting and then reading without a wait leaves no moment at which bytes are taken but not yet stored.
    while (true) {
        if (const auto error = co_await stream.async_wait(Stream::wait_read, base::use_task)) {
            co_return fail(Error::from(error));
        }
        base::ByteArray<4096> chunk;
        const auto count = ::recv(stream.native_handle(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (count >= 0) {
            base::append(buffer, std::span(chunk).first(count));
            co_return count > 0;
        }
        if (errno != EAGAIN && errno != EINTR) {
            co_return fail(Error::from_errno());
        }
    }
}

} // namespace castora_core::socket
