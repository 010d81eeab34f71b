#pragma once

#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

/// Strict readers: where Qt's would substitute a default for a value of another kind, these give none.
namespace larkmoor::Json {

inline bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

inline std::optional<QString> string(const QJsonValue& value) {
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

inline std::optional<bool> boolean(const QJsonValue& value) {
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

inline std::optional<double> number(const QJsonValue& value) {
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

/// A number without a fraction that `Integer` can hold.
template <typename Integer>
std::optional<Integer> wholeNumber(const QJsonValue& value) {
    using Limits = std::numeric_limits<Integer>;
    const auto real = number(value);
    if (!real || *real != std::trunc(*real) || *real < Limits::min() || *real >= std::ldexp(1.0, Limits::digits)) {
        return std::nullopt;
    }
    // Qt keeps integers exactly, also beyond a double's precision.
    const qint64 exact = value.toInteger();
    return exact != 0 ? static_cast<Integer>(exact) : static_cast<Integer>(*real);
}

} // namespace larkmoor::Json
