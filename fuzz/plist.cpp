// Input: a property list, binary or XML.

#include "airplay/plist.h"

#include "airplay/describe.h"
#include "airplay/pairing_messages.h"
#include "support/harness.h"

using namespace corvane::airplay;

void fuzz::exercise(Input input) {
    const auto value = plist::parse(input);
    if (!value) {
        return;
    }
    std::ignore = parse_advertised({200, base::to_bytes(input)});
    std::ignore = describe_event({.body = base::to_bytes(input)});
    require(reported_volume_db(input).value_or(0) <= 0, "a reported volume is no louder than full");

    // Writing repeats the objects that the input shared, which can take it beyond what is read.
    constexpr std::size_t always_readable = 16'384;
    if (const auto written = plist::binary_plist(*value); written.size() <= always_readable) {
        const auto again = plist::parse(written);
        require(again.has_value(), "what is written can be read");
        // The first writing may drop bytes that are not UTF-8.
        const auto clean = plist::binary_plist(*again);
        require(plist::binary_plist(plist::parse(clean).value()) == clean, "a value survives writing");
    }
}
