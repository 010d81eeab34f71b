#pragma once

#include "base/error.h"

#include <expected>
#include <type_traits>
#include <utility>

namespace base {

/// A value, or the reason why there is none.
template <class T = void, class E = Error>
using Result = std::expected<T, E>;

/// `return fail(Error::not_found("no such track"));`
template <class E>
[[nodiscard]] std::unexpected<std::decay_t<E>> fail(E&& error) {
    return std::unexpected(std::forward<E>(error));
}

namespace detail {

template <class T, class E>
T unwrap(Result<T, E>& result) {
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace detail
} // namespace base

/// Yields the value of a `Result`, or returns its error from the enclosing function:
///
///     const auto length = TRY(reader.be<std::uint16_t>());
///
/// The error converts to the function's error type where that can be constructed from it.
#define TRY(...) BASE_TRY(return, BASE_UNIQUE_NAME(__COUNTER__), __VA_ARGS__)

/// `TRY` for coroutines: `auto reply = CO_TRY(co_await client.get(url));`
#define CO_TRY(...) BASE_TRY(co_return, BASE_UNIQUE_NAME(__COUNTER__), __VA_ARGS__)

#define BASE_UNIQUE_NAME(number) BASE_JOIN(tried_, number)
#define BASE_JOIN(left, right) left##right
// NOLINTBEGIN(bugprone-macro-parentheses): `leave` is a keyword and `name` a declarator.
#define BASE_TRY(leave, name, ...)                                                                                     \
    ({                                                                                                                 \
        auto name = (__VA_ARGS__);                                                                                     \
        if (!name) [[unlikely]] {                                                                                      \
            leave ::base::fail(std::move(name).error());                                                               \
        }                                                                                                              \
        ::base::detail::unwrap(name);                                                                                  \
    })
// NOLINTEND(bugprone-macro-parentheses)
