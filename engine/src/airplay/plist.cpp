/*
 * Builds property list values, looks up their members and picks the parser for outside bytes.
 */
#include "airplay/plist_formats.h"

namespace corvane::airplay::plist {

Value::Value(Opaque) {}
Value::Value(bool truth) : content(truth) {}
Value::Value(Integer number) : content(number) {}
Value::Value(double number) : content(number) {}
Value::Value(const char* text) : content(std::string(text)) {}
Value::Value(std::string text) : content(std::move(text)) {}
Value::Value(base::Bytes bytes) : content(std::move(bytes)) {}
Value::Value(Array items) : content(std::move(items)) {}
Value::Value(Dictionary entries) : content(std::move(entries)) {}

const Value& Value::operator[](std::string_view key) const {
    // Static because a reference to it is returned. Chained lookups such as `info["a"]["b"]` work
    // through it: a missing "a" gives an opaque value, which again has no members.
    static const Value absent = Opaque();
    const auto* entries = as<Dictionary>();
    if (!entries) {
        return absent;
    }
    // With duplicate keys the first entry wins.
    const auto entry = std::ranges::find(*entries, key, &Entry::key);
    return entry == entries->end() ? absent : entry->value;
}

Result<Value, RtspError> parse(base::ByteView bytes) {
    const auto text = base::as_text(bytes);
    // Whatever lacks the binary magic is tried as XML.
    auto value = text.starts_with(binary_magic) ? parse_binary(bytes) : parse_xml(text);
    if (!value) {
        return fail(RtspError::plist(value.error().message));
    }
    return std::move(*value);
}

} // namespace corvane::airplay::plist
