#pragma once

#include "base/async/runtime.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <tuple>

namespace base {

struct UseTask {};

/// The completion token that makes an operation of a plain socket or timer a `Task` of its handler's arguments:
///
///     auto error = co_await socket.async_connect(endpoint, use_task);
///     auto [error, count] = co_await socket.async_read_some(buffer, use_task);
///
/// A task cancelled there calls the operation off and is destroyed at once, like any other. The socket
/// must outlast that, and the operation must touch nothing afterwards: no TLS or Beast stream, and
/// `async_accept` only in the form that returns the socket. Do lookups with `run_blocking`.
inline constexpr UseTask use_task;

namespace detail {

template <class... Args>
using Completion =
    std::conditional_t<sizeof...(Args) == 1, std::tuple_element_t<0, std::tuple<Args..., void>>, std::tuple<Args...>>;

template <class Outcome>
class AsioOperation : public std::suspend_always {
    /// Shared with the handler, which Asio calls even for an operation that was called off.
    struct State {
        boost::asio::cancellation_signal cancellation;
        std::optional<Outcome> outcome;
        Fiber* waiting = nullptr;
    };

public:
    struct Handler {
        std::shared_ptr<State> state;

        using cancellation_slot_type = boost::asio::cancellation_slot;
        cancellation_slot_type get_cancellation_slot() const noexcept { return state->cancellation.slot(); }

        template <class... Args>
        void operator()(Args&&... args) {
            if (Fiber* const fiber = std::exchange(state->waiting, nullptr)) {
                state->outcome.emplace(std::forward<Args>(args)...);
                fiber->resume();
            }
        }
    };

    AsioOperation() = default;
    AsioOperation(const AsioOperation&) = delete;
    ~AsioOperation() {
        if (std::exchange(state_->waiting, nullptr)) {
            state_->cancellation.emit(boost::asio::cancellation_type::terminal);
        }
    }

    Handler handler() const { return {state_}; }

    void await_suspend(std::coroutine_handle<> point) {
        state_->waiting = &Fiber::current();
        state_->waiting->park(point);
    }
    Outcome await_resume() { return std::move(*state_->outcome); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace detail
} // namespace base

template <class... Args>
class boost::asio::async_result<base::UseTask, void(Args...)> {
    using Outcome = base::detail::Completion<std::decay_t<Args>...>;
    using Operation = base::detail::AsioOperation<Outcome>;

public:
    using return_type = base::Task<Outcome>;

    template <class Initiation, class... Inputs>
    static return_type initiate(Initiation initiation, base::UseTask, Inputs... inputs) {
        Operation operation;
        std::move(initiation)(operation.handler(), std::move(inputs)...);
        co_return co_await operation;
    }
};
