#pragma once

#include "base/async/runtime.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <tuple>

namespace base {

struct UseTask {};

/// The completion token that makes an Asio or Beast operation a `Task` of its handler's arguments:
///
///     auto error = co_await socket.async_connect(endpoint, use_task);
///     auto [error, count] = co_await socket.async_read_some(buffer, use_task);
///
/// A task cancelled there never goes on, but is destroyed only when the operation has ended. So the
/// stream and the buffers must belong to that task (locals or a shared_ptr), or to one that awaits it.
/// Lookups cannot be cancelled: do them with `run_blocking`.
inline constexpr UseTask use_task;

namespace detail {

template <class... Args>
using Completion =
    std::conditional_t<sizeof...(Args) == 1, std::tuple_element_t<0, std::tuple<Args..., void>>, std::tuple<Args...>>;

template <class Outcome>
struct AsioOperation {
    boost::asio::cancellation_signal cancellation;
    std::optional<Outcome> outcome;
    Fiber* fiber = &Fiber::current();

    struct Handler {
        AsioOperation* operation;

        using cancellation_slot_type = boost::asio::cancellation_slot;
        cancellation_slot_type get_cancellation_slot() const noexcept { return operation->cancellation.slot(); }

        template <class... Args>
        void operator()(Args&&... args) {
            operation->outcome.emplace(std::forward<Args>(args)...);
            operation->fiber->resume();
        }
    };

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> point) {
        fiber->park(point, [this] { cancellation.emit(boost::asio::cancellation_type::terminal); });
    }
    void await_resume() const {}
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
        std::move(initiation)(typename Operation::Handler{&operation}, std::move(inputs)...);
        co_await operation;
        co_return std::move(*operation.outcome);
    }
};
