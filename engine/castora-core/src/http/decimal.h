#pragma once

#include "base/text.h"

namespace castora_core::http {

/// A whole decimal number with an optional "+" or "-".
inline std::optional<std::int64_t> parse_signed(std::string_view text) {
    const bool plus = text.starts_with('+') && !text.starts_with("+-");
    return base::parse_integer<std::int64_t>(text.substr(plus ? 1 : 0));
}

/// Nothing when the product does not fit.
inline std::optional<std::int64_t> seconds_to_ms(std::int64_t seconds) {
    std::int64_t ms = 0;
    return __builtin_mul_overflow(seconds, 1000, &ms) ? std::nullopt : std::optional(ms);
}

} // namespace castora_core::http
