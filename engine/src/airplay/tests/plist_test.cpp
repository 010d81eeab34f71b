/*
 * Checks that property lists parse to the same values from binary and XML, that damaged or
 * oversized ones are refused, and that volume is read from events correctly. One helper compares a
 * parsed sample through its description and its numbers, whichever format it came from. Another
 * builds small binary lists whose arrays refer to each other, to reach the limits on size, depth
 * and references.
 */
#include "airplay/describe.h"
#include "airplay/tests/support.h"
#include "base/encoding.h"

namespace corvane::airplay {
namespace {

using plist::Array;
using plist::Dictionary;

void expect_the_sample(const Result<plist::Value, RtspError>& sample) {
    ASSERT_EQ(outcome(sample), "ok");
    // The description shortens the 50-letter string to 40 letters and shows the real number and
    // the date only as a question mark.
    EXPECT_EQ(describe_reply(*sample->as<Dictionary>()),
              "d=<2 bytes> in={k=" + std::string(40, 'v') + "} n=[5 items] r=? s=Küche 🎵 t=true when=?");
    EXPECT_EQ(*(*sample)["r"].as<double>(), -12.5);
    const auto& numbers = *(*sample)["n"].as<Array>();
    EXPECT_EQ(numbers[1].integer<std::uint16_t>(), 300);
    // 70000 exceeds the 65535 that 16 bits can hold, so the conversion gives nothing instead of a
    // wrapped number; -2 as an unsigned value is refused below for the same reason.
    EXPECT_EQ(numbers[2].integer<std::uint16_t>(), std::nullopt);
    EXPECT_EQ(numbers[2].integer<int>(), 70'000);
    EXPECT_EQ(numbers[3].integer<int>(), -2);
    EXPECT_EQ(numbers[3].integer<std::uint64_t>(), std::nullopt);
    EXPECT_EQ(numbers[4].integer<std::uint64_t>(), UINT64_MAX);
}

/// Written by Python's plistlib.
base::Bytes binary_sample() {
    return *base::from_hex(
        "62706c6973743030d701020304050607080e0f10111213516e5172517351645174547768656e52696ea5090a0b0c0d100111"
        "012c120001117013fffffffffffffffe140000000000000000ffffffffffffffff23c02900000000000068004b00fc006300"
        "6800650020d83cdfb5420102093341c1de0c40000000d11415516b5f10327676767676767676767676767676767676767676"
        "7676767676767676767676767676767676767676767676767676767676760817191b1d1f2126292f31343942535c6d70717a"
        "7d7f00000000000001010000000000000016000000000000000000000000000000b4");
}

TEST(Plist, ReadsBothFormatsAndWhatItWrites) {
    expect_the_sample(plist::parse(binary_sample()));
    // Writing the parsed sample and parsing it again shows that the writer loses none of the
    // values checked.
    expect_the_sample(plist::parse(plist::binary_plist(*plist::parse(binary_sample()))));
    // The XML spells the same values in looser ways: 0x12c is 300, numbers and base64 data have
    // white space around or inside them, and one letter is a character reference.
    expect_the_sample(plist::parse(bytes(R"(<?xml version="1.0" encoding="UTF-8"?>
        <!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "PropertyList-1.0.dtd">
        <plist version="1.0"><dict>
          <key>n</key><array><integer>1</integer><integer>0x12c</integer><integer> 70000 </integer>
                             <integer>-2</integer><integer>18446744073709551615</integer></array>
          <key>r</key><real>-12.5</real> <key>s</key><string>K&#252;che 🎵</string> <key>t</key><true/>
          <key>d</key><data> AQ
                             I= </data> <key>when</key><date>2020-01-01T00:00:00Z</date>
          <key>in</key><dict><key>k</key><string>)" +
                                         std::string(50, 'v') + "</string></dict></dict></plist>")));
}

/// Arrays that each hold the next one twice; the last holds the array numbered `last`.
base::Bytes chain_of_arrays(std::uint8_t count, std::optional<std::uint8_t> last) {
    // Offsets are single bytes counted from the start of the header, so `count` must stay small:
    // 30 arrays end at byte 96.
    auto objects = bytes("bplist00");
    base::Bytes offsets;
    for (std::uint8_t next = 1; next <= count; ++next) {
        offsets.push_back(objects.size());
        // `next` counts from 1 while objects are numbered from 0, so it is already the number of
        // the array after this one.
        const auto child = next < count ? next : last;
        base::append(objects, child ? base::Bytes{0xa2, *child, *child} : base::Bytes{0xa0});
    }
    // After the offset table comes the trailer: one-byte offsets and references, the number of
    // objects, object 0 as the root, and where the table starts.
    return base::concat(objects, offsets, base::Bytes{0, 0, 0, 0, 0, 0, 1, 1}, base::be_bytes<std::uint64_t>(count),
                        base::Bytes(8), base::be_bytes<std::uint64_t>(objects.size()));
}

TEST(Plist, HostileInputIsRefused) {
    EXPECT_EQ(outcome(plist::parse(chain_of_arrays(5, std::nullopt))), "ok");
    // Each level doubles the arrays, so 5 levels unfold to 31 but 30 levels to over a billion,
    // from a file of 158 bytes.
    EXPECT_EQ(outcome(plist::parse(chain_of_arrays(30, std::nullopt))), "plist: too large");
    // The last array points back to the first, a cycle that only the depth limit ends.
    EXPECT_EQ(outcome(plist::parse(chain_of_arrays(2, 0))), "plist: nested too deeply");
    // Two arrays are numbered 0 and 1, so 2 is the first number that is missing.
    EXPECT_EQ(outcome(plist::parse(chain_of_arrays(2, 2))), "plist: reference to a missing object");

    std::string nested;
    // Some 71,000 open tags, none closed: the depth limit has to stop the parser before the end of
    // the text does.
    while (nested.size() < 500'000) {
        nested += "<array>";
    }
    EXPECT_EQ(outcome(plist::parse(bytes(nested))), "plist: nested too deeply");
    EXPECT_FALSE(plist::parse(bytes("<dict><key>a</key></dict>")));

    const auto sample = binary_sample();
    // The binary trailer sits at the very end, so every shorter prefix, the empty one included,
    // must fail.
    for (std::size_t length = 0; length < sample.size(); ++length) {
        EXPECT_FALSE(plist::parse(base::ByteView(sample).first(length))) << length;
    }
}

TEST(Events, OnlyARealLevelInAnUpdateIsAVolume) {
    const auto volume = [](const char* type, const plist::Value& level) {
        return reported_volume_db(
            plist::binary_plist(Dictionary{{"type", type}, {"value", Dictionary{{"initialVolume", level}}}}));
    };
    EXPECT_EQ(volume("updateInfo", -12.5), -12.5F);
    // A level above zero, one far outside the range of a float and a whole number are each
    // ignored, as is a good level in another type of event.
    EXPECT_EQ(volume("updateInfo", 3.0), std::nullopt);
    EXPECT_EQ(volume("updateInfo", -1e300), std::nullopt);
    EXPECT_EQ(volume("updateInfo", -12), std::nullopt);
    EXPECT_EQ(volume("other", -12.5), std::nullopt);
    EXPECT_EQ(describe_event({.start_line = "POST /command"}), "POST /command <0 bytes>");
}

} // namespace
} // namespace corvane::airplay
