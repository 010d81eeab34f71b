#pragma once

#include "airplay/errors.h"
#include "base/bytes.h"

#include <variant>

/// Property lists.
namespace corvane::airplay::plist {

struct Value;
struct Entry;
using Array = std::vector<Value>;
/// Keeps the order of its keys.
using Dictionary = std::vector<Entry>;
/// Wide enough for both signed and unsigned 64-bit values.
using Integer = __int128;
/// A date or an object identifier: read past, never looked at.
using Opaque = std::monostate;

struct Value {
    Value(Opaque);
    Value(bool truth);
    template <std::integral T>
    Value(T number);
    Value(Integer number);
    Value(double number);
    Value(const char* text);
    Value(std::string text);
    Value(base::Bytes bytes);
    Value(Array items);
    Value(Dictionary entries);

    /// The content if it is a `T`, else null.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&content);
    }

    /// The member, or an opaque value when it is absent or this is no dictionary.
    const Value& operator[](std::string_view key) const;

    /// The content if it is an integer that fits in `T`.
    template <std::integral T>
    std::optional<T> integer() const {
        const auto* number = as<Integer>();
        return number && static_cast<T>(*number) == *number ? std::optional(static_cast<T>(*number)) : std::nullopt;
    }

    std::variant<Opaque, bool, Integer, double, std::string, base::Bytes, Array, Dictionary> content;
};

struct Entry {
    std::string key;
    Value value;
};

template <std::integral T>
Value::Value(T number) : Value(Integer{number}) {}

/// Reads outside bytes in the binary or the XML format, with bounds on nesting and on size.
Result<Value, RtspError> parse(base::ByteView bytes);

/// The "bplist00" format. Text that is not UTF-8 loses its bad bytes.
base::Bytes binary_plist(const Value& value);

} // namespace corvane::airplay::plist
