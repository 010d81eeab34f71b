#pragma once

#include <charconv>
#include <chrono>
#include <concepts>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// Without ASCII white space at either end.
std::string_view trim(std::string_view text);

/// The pieces between separators, empty ones included. They point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator);

std::string to_lower(std::string_view text);
bool equals_ignoring_case(std::string_view left, std::string_view right);
bool is_utf8(std::string_view text);
/// The longest start of the text with at most that many characters and bytes. It never splits a
/// UTF-8 character, so valid text stays valid.
std::string_view leading_text(std::string_view text, std::size_t characters,
                              std::size_t bytes = std::string_view::npos);

/// With every byte but letters, digits, "-._~" and those in `kept` escaped as %XX: as one query value, or with "/"
/// kept, as a path.
std::string percent_encoded(std::string_view text, std::string_view kept = {});

/// In the largest of s, ms, µs and ns that keeps an integer part: "30s", "2.5s", "500ms", "0ns".
std::string format_duration(std::chrono::nanoseconds duration);

/// The number that the whole of `text` spells, if it fits in `T`.
template <std::integral T>
std::optional<T> parse_integer(std::string_view text, int radix = 10) {
    T value{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value, radix);
    return error == std::errc{} && end == text.end() ? std::optional(value) : std::nullopt;
}

template <class T>
concept HasText = requires(const T& value) {
    { value.to_string() } -> std::convertible_to<std::string_view>;
};

} // namespace base

/// Whatever has a `to_string()` member, such as `Error`, can stand in a "{}".
template <base::HasText T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(const T& value, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(value.to_string(), context);
    }
};
