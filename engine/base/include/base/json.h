#pragma once

#include "base/result.h"

#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace base {

/// Objects keep their keys in ascending byte order.
using Json = nlohmann::json;

/// How many arrays and objects may be open at once.
constexpr std::size_t max_json_depth = 127;

enum class RepeatedKeys {
    Refuse,
    /// The member becomes a discarded value, which is of no type: only those who read it fail.
    Spoil,
};

/// Reads outside JSON. Beyond the grammar it refuses a key given twice, deeper nesting than
/// `max_depth`, a NUL byte and a byte-order mark. The error never quotes a value of the input.
Result<Json> parse_json(std::string_view text, std::size_t max_depth = max_json_depth,
                        RepeatedKeys repeated = RepeatedKeys::Refuse);

/// Compact text. Bytes that are not UTF-8 become U+FFFD.
std::string to_text(const Json& value);

/// The member, or null when it is absent or `object` is no object.
const Json* find_member(const Json& object, std::string_view key);

/// The value as `T`, without conversions: an integer is written without fraction or exponent and fits.
template <class T>
std::optional<T> json_as(const Json& value) {
    bool fits = false;
    if constexpr (std::same_as<T, bool>) {
        fits = value.is_boolean();
    } else if constexpr (std::integral<T>) {
        fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                          : value.is_number_integer() && std::in_range<T>(value.get<std::int64_t>());
    } else if constexpr (std::floating_point<T>) {
        fits = value.is_number();
    } else {
        static_assert(std::same_as<T, std::string>);
        fits = value.is_string();
    }
    return fits ? std::optional<T>(value.get<T>()) : std::nullopt;
}

/// A member that may be absent or null, but is a `T` when given.
template <class T>
Result<std::optional<T>> optional_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    if (!member || member->is_null()) {
        return std::optional<T>();
    }
    if (auto value = json_as<T>(*member)) {
        return value;
    }
    const std::string problem = member->is_discarded() ? "duplicate field `" : "invalid value for field `";
    return fail(Error::failed_precondition(problem + std::string(key) + "`"));
}

template <class T>
Result<T> required_member(const Json& object, std::string_view key) {
    if (auto value = TRY(optional_member<T>(object, key))) {
        return std::move(*value);
    }
    return fail(Error::failed_precondition("missing field `" + std::string(key) + "`"));
}

} // namespace base
