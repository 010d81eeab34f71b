/*
 * Turns property lists from receivers into short log text, and picks a volume level out of an
 * event. `describe` and `describe_reply` call each other to follow nested dictionaries. Input that
 * does not parse becomes an empty `Opaque` value, so it needs no error path of its own.
 */
#include "airplay/describe.h"

#include "base/overloaded.h"

#include <cmath>

namespace corvane::airplay {
namespace {

std::string first_characters(const std::string& text, std::size_t count) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut never
    // splits one. With a count of 2, "aéb" ends before the "b", although "é" takes two bytes.
    const auto end = std::ranges::find_if(text, [&count](char byte) { return (byte & 0xc0) != 0x80 && count-- == 0; });
    return {text.begin(), end};
}

std::string describe(const plist::Value& value) {
    return std::visit(base::Overloaded{
                          [](const plist::Array& items) { return fmt::format("[{} items]", items.size()); },
                          [](const plist::Dictionary& entries) { return "{" + describe_reply(entries) + "}"; },
                          [](bool truth) { return fmt::format("{}", truth); },
                          [](const base::Bytes& bytes) { return fmt::format("<{} bytes>", bytes.size()); },
                          [](plist::Integer number) { return fmt::format("{}", number); },
                          [](const std::string& text) { return first_characters(text, 40); },
                          [](const auto&) { return std::string("?"); },
                      },
                      value.content);
}

} // namespace

std::string describe_reply(const plist::Dictionary& reply) {
    std::vector<std::string> entries;
    for (const auto& [key, value] : reply) {
        entries.push_back(key + "=" + describe(value));
    }
    std::ranges::sort(entries);
    return fmt::format("{}", fmt::join(entries, " "));
}

std::string describe_event(const Message& event) {
    // A body that is no dictionary, parsed or not, is described as raw bytes below.
    const auto body = plist::parse(event.body).value_or(plist::Opaque());
    const auto* entries = body.as<plist::Dictionary>();
    return event.start_line + " " + (entries ? describe_reply(*entries) : describe(event.body));
}

std::optional<float> reported_volume_db(base::ByteView body) {
    const auto event = plist::parse(body).value_or(plist::Opaque());
    const auto* type = event["type"].as<std::string>();
    const auto* level = event["value"]["initialVolume"].as<double>();
    if (!type || *type != "updateInfo" || !level) {
        return std::nullopt;
    }
    const auto decibels = static_cast<float>(*level);
    // Checked after narrowing, because a double such as -1e300 becomes infinite as a float. Zero
    // and -20.5 pass; 0.5 and NaN do not.
    return std::isfinite(decibels) && decibels <= 0 ? std::optional(decibels) : std::nullopt;
}

} // namespace corvane::airplay
