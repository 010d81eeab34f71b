#pragma once

#include "base/async/task.h"
#include "base/result.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace castora_core::dealer {

struct Address {
    /// "wss" or "ws". Its query holds the access token, so no error quotes it.
    std::string url;
    /// The URL of an HTTP proxy to tunnel through.
    std::optional<std::string> proxy;
    /// Trusted in place of the system's store.
    std::optional<std::filesystem::path> ca_file;
};

/// A client WebSocket; its TLS is always verified. One read and one write may be under way at a time. Cancelling either
/// only stops the waiting: all that may follow is `close`. Destroying the socket cuts the connection.
class WebSocket {
public:
    struct Frame {
        enum class Kind { Text, Binary, Oversized, Closed };
        Kind kind;
        std::string text{};
    };

    /// Has no time limit of its own.
    static base::Task<base::Result<WebSocket>> connect(Address address);

    WebSocket(WebSocket&&) noexcept = default;
    ~WebSocket();

    /// The next message; one of more than `limit` bytes is read and thrown away. Pings are answered and pongs noticed
    /// only while a read is under way.
    base::Task<base::Result<Frame>> read(std::size_t limit);
    base::Task<base::Result<>> write(std::string text);

    /// Does not wait: a ping that cannot be sent shows as a pong that does not come.
    void ping();
    /// Whether a pong has come since the last ping.
    bool pong_received() const;

    /// The closing handshake, which a silent peer never completes.
    base::Task<base::Result<>> close();

private:
    struct State;
    explicit WebSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}

    base::Task<base::Result<>> secure(const std::string& host);

    std::shared_ptr<State> state_;
};

} // namespace castora_core::dealer
