#pragma once

#include "base/async/signal.h"
#include "base/async/spawn.h"
#include "dealer/router.h"
#include "dealer/web_socket.h"

namespace castora_core::dealer {

/// Keeps one connection up from `launch` until `close`, reconnecting with back-off.
class Dealer {
public:
    /// Asked before every attempt.
    using AddressSource = std::function<base::Task<base::Result<Address>>()>;

    /// Makes the first connection. A dealer that fails to is closed.
    base::Task<base::Result<>> launch(AddressSource source);
    /// Also ends a launch that is under way. Cancelling only stops the waiting.
    base::Task<> close();

    /// Null once the dealer is closed.
    Router* router() { return closed_ ? nullptr : router_.get(); }
    bool connected() const { return connected_ && !closed_; }
    void probe() const { probe_.notify(); }

private:
    base::Task<> until_closed();
    base::Task<> run(WebSocket socket, AddressSource source);
    base::Task<> stay_connected(std::optional<WebSocket>& socket, const AddressSource& source);
    base::Task<WebSocket> reconnect(const AddressSource& source);

    std::unique_ptr<Router> router_ = std::make_unique<Router>();
    base::Signal probe_;
    base::Notifier closing_;
    bool closed_ = false;
    bool connected_ = false;
    /// Failed attempts and short-lived connections since the last stable one.
    std::uint64_t failures_ = 0;
    base::TaskHandle<> hanging_up_;
    base::TaskHandle<> run_task_;
};

} // namespace castora_core::dealer
