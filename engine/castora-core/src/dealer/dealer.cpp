#include "dealer/dealer.h"

#include "base/async/select.h"
#include "base/log.h"
#include "dealer/connection.h"
#include "dealer/timing.h"

namespace castora_core::dealer {
namespace {

using base::format_duration;
using base::Result;
using base::Task;

constexpr base::Logger logger{"castora_core::dealer"};

template <class T>
Task<Result<T>> within(base::Duration limit, std::string_view activity, Task<Result<T>> task) {
    if (auto outcome = co_await base::timeout(limit, std::move(task))) {
        co_return std::move(*outcome);
    }
    co_return base::fail(
        base::Error::deadline_exceeded(fmt::format("{} took longer than {}", activity, format_duration(limit))));
}

Task<Result<WebSocket>> attempt(const Dealer::AddressSource& source) {
    auto address = CO_TRY(co_await within(timing::url_timeout, "resolving the dealer address and token", source()));
    co_return co_await within(timing::connect_timeout, "connecting to the dealer",
                              WebSocket::connect(std::move(address)));
}

} // namespace

Task<Result<>> Dealer::launch(AddressSource source) {
    auto [interrupted, socket] = co_await base::first_of(until_closed(), attempt(source));
    if (closed_) {
        co_return base::fail(base::Error::cancelled("the dealer was closed"));
    }
    if (!*socket) {
        co_await close();
        co_return base::fail(socket->error());
    }
    connected_ = true;
    run_task_ = base::spawn(run(std::move(**socket), std::move(source)));
    co_return {};
}

Task<> Dealer::close() {
    if (!std::exchange(closed_, true)) {
        logger.debug("closing dealer");
        closing_.notify_all();
    }
    if (run_task_.running()) {
        co_await run_task_.join();
    }
    router_.reset();
}

Task<> Dealer::until_closed() {
    return closing_.wait_until([this] { return closed_; });
}

Task<> Dealer::run(WebSocket socket, AddressSource source) {
    std::optional current(std::move(socket));
    co_await base::first_of(until_closed(), stay_connected(current, source));
    router_.reset();
    if (current) {
        co_await hang_up(std::move(*current));
    }
    if (hanging_up_.running()) {
        co_await hanging_up_.join();
    }
}

Task<> Dealer::stay_connected(std::optional<WebSocket>& socket, const AddressSource& source) {
    while (true) {
        const auto connected_at = base::now();
        co_await serve(*socket, *router_, probe_);
        connected_ = false;
        hanging_up_ = base::spawn(hang_up(std::move(*socket)));
        socket.reset();

        if (const auto lifetime = base::now() - connected_at; lifetime < timing::stable_after) {
            ++failures_;
            logger.warn("Dealer connection closed after {}; reconnecting", format_duration(lifetime));
        } else {
            failures_ = 0;
            logger.debug("Dealer connection closed after {}; reconnecting", format_duration(lifetime));
        }

        socket.emplace(co_await reconnect(source));
        connected_ = true;
        if (failures_ > 0) {
            logger.info("Dealer connected again after {} failed attempt(s)", failures_);
        }
    }
}

Task<WebSocket> Dealer::reconnect(const AddressSource& source) {
    while (true) {
        if (failures_ > 0 && co_await base::timeout(timing::retry_delay(failures_), probe_.wait())) {
            logger.info("Dealer reconnect brought forward by a connection check");
        }
        auto socket = co_await attempt(source);
        if (socket) {
            co_return std::move(*socket);
        }
        ++failures_;
        logger.warn("Dealer connection attempt {} failed: {}; retrying in {}", failures_, socket.error(),
                    format_duration(timing::retry_delay(failures_)));
    }
}

} // namespace castora_core::dealer
