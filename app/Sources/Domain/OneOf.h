#pragma once

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace larkmoor {

/// The base of an enumeration whose cases carry values. `Self` converts from each of its cases, compares by case
/// and payload, and defaults to the first:
///
///     RouteState state = RouteState::Ready{route};
///     if (const auto* ready = state.as<RouteState::Ready>()) ...
template <typename Self, typename... Cases>
class OneOf {
public:
    // Public, so that `Self` can inherit the constructors without being a friend.
    OneOf() = default; // NOLINT(bugprone-crtp-constructor-accessibility)

    template <typename Case>
        requires(std::same_as<Case, Cases> || ...)
    OneOf(Case value) : value_(std::move(value)) {}

    /// Whether this is any of the given cases.
    template <typename... Wanted>
    bool is() const {
        return (std::holds_alternative<Wanted>(value_) || ...);
    }

    /// The payload, or null for another case.
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value_);
    }

    /// Calls the handler that takes this case; a case without one does not compile.
    template <typename... Handlers>
    auto match(Handlers... handlers) const {
        struct Overloaded : Handlers... {
            using Handlers::operator()...;
        };
        return std::visit(Overloaded{std::move(handlers)...}, value_);
    }

    friend bool operator==(const Self& left, const Self& right) {
        return left.match([&right]<typename Case>(const Case& value) {
            const Case* other = right.template as<Case>();
            if constexpr (std::is_empty_v<Case>) {
                return other != nullptr;
            } else {
                return other != nullptr && value == *other;
            }
        });
    }

private:
    std::variant<Cases...> value_;
};

} // namespace larkmoor
