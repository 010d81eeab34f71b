#include "base/crypto.h"
#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::literals;

TEST(Json, RefusesWhatALenientReaderLetsThrough) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    for (const auto& text : {R"({"a":1,"a":1})"s, R"([{"b":{"a":1,"a":2}}])"s, "{}\0junk"s, "\xef\xbb\xbf{}"s, "{} x"s,
                             "\"\xff\""s, "1e999"s, ""s, nested(128), nested(100'000)}) {
        EXPECT_FALSE(parse_json(text)) << text.substr(0, 40);
    }
    EXPECT_TRUE(parse_json(nested(127)));
    const auto text = R"({"a":[1,[2,{"a":null}],-3.5],"b":{"c":"é"}})"s;
    EXPECT_EQ(to_text(*parse_json(" " + text + "\n")), text);
}

TEST(Json, IntegersMustBeWrittenAsSuchAndFit) {
    EXPECT_EQ(json_as<std::uint32_t>(*parse_json("4294967295")), 4294967295U);
    for (const auto* text : {"4294967296", "-1", "5.0", "1e2", "\"5\"", "true", "18446744073709551616"}) {
        EXPECT_FALSE(json_as<std::uint32_t>(*parse_json(text))) << text;
    }
}

TEST(ByteReader, AReadPastTheEndConsumesNothing) {
    const Bytes bytes{1, 2, 3, 4, 5};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.be<std::uint16_t>(), 0x0102);
    EXPECT_FALSE(reader.be<std::uint32_t>());
    EXPECT_FALSE(reader.take(SIZE_MAX));
    EXPECT_EQ(reader.le<std::uint16_t>(), 0x0403);
}

TEST(Encoding, ReadsOnlyCanonicalText) {
    EXPECT_EQ(as_text(*from_base64("Zm9vYg==")), "foob");
    EXPECT_EQ(from_base64(""), Bytes{});
    for (const auto* text : {"Zm9vYg", "Zm9vYh==", "Zm9v\nYg=", " Zg==   ", "====", "Zg==Zg==", "-_-_"}) {
        EXPECT_FALSE(from_base64(text)) << text;
    }
    EXPECT_EQ(to_base64_url(Bytes{0xfb, 0xff}), "-_8");
    EXPECT_EQ(from_hex("00fF"), (Bytes{0, 255}));
    for (const auto* text : {"0", "0g", "-1", " 1"}) {
        EXPECT_FALSE(from_hex(text)) << text;
    }
}

TEST(Text, KnowsUtf8AndWritesCompactDurations) {
    EXPECT_TRUE(is_utf8("aé€😀"));
    for (const auto* text : {"\x80", "\xc0\xaf", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        EXPECT_FALSE(is_utf8(text));
    }
    EXPECT_EQ(format_duration(30s) + format_duration(2500ms) + format_duration(500ms) + format_duration(0s),
              "30s2.5s500ms0ns");
}

TEST(Text, ShortensWithoutSplittingACharacter) {
    const struct {
        std::string_view text;
        std::size_t characters;
        std::size_t bytes;
        std::string_view kept;
    } cases[] = {
        {"aé€😀", 10, 100, "aé€😀"}, {"aé€😀", 3, 100, "aé€"}, {"aé€😀", 0, 100, ""},      {"aé€😀", 10, 9, "aé€"},
        {"aé€😀", 10, 5, "aé"},      {"aé€😀", 10, 2, "a"},    {"\x80\x80\x80", 1, 2, ""}, {"ab", 2, 2, "ab"},
    };
    for (const auto& [text, characters, bytes, kept] : cases) {
        EXPECT_EQ(leading_text(text, characters, bytes), kept) << text << " " << characters << " " << bytes;
    }
}

TEST(Text, PercentEncodesAllButTheUnreservedAndWhatIsKept) {
    EXPECT_EQ(percent_encoded("SE"), "SE");
    EXPECT_EQ(percent_encoded("S E\n#&=+/%é-._~"), "S%20E%0A%23%26%3D%2B%2F%25%C3%A9-._~");
    EXPECT_EQ(percent_encoded("/run/user/1000/a b", "/"), "/run/user/1000/a%20b");
}

TEST(Crypto, CounterModeCanStartAnywhereInTheStream) {
    // The second block of NIST SP 800-38A, F.5.1: its counter carries into the next byte.
    const auto block = [](std::string_view hex) { return *ByteReader(*from_hex(hex)).array<16>(); };
    auto data = *from_hex("571e03ac9c9eb76fac45af8e51");
    aes_ctr_apply(block("2b7e151628aed2a6abf7158809cf4f3c"), block("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), 19, data);
    EXPECT_EQ(to_hex(data), "6b7970fdff8617187bb9fffdff");
}

TEST(Crypto, OneCounterModeKeyServesPiecesInAnyOrder) {
    // The counter's low bytes carry within the stream; pieces end inside blocks and jump back.
    const ByteArray<16> key{0x2b, 0x7e, 0x15},
        counter{0xf0, 0xf1, 0xf2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xfe};
    Bytes stream(100);
    aes_ctr_apply(key, counter, 0, stream);
    AesCtr cipher(key, counter);
    for (const auto [offset, length] :
         {std::pair<std::size_t, std::size_t>{37, 40}, {0, 5}, {5, 32}, {77, 23}, {16, 3}}) {
        Bytes piece(length);
        cipher.apply(offset, piece);
        EXPECT_EQ(piece, Bytes(stream.begin() + offset, stream.begin() + offset + length)) << offset;
    }
}

TEST(CryptoDeathTest, StillWorksWhileTheProgramExits) {
    // A fresh process, so that this exit handler is older than any that OpenSSL adds on first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto use_until_the_end = [] {
        std::ignore = std::atexit([] { random_uuid(); });
        random_uuid();
        std::exit(0);
    };
    EXPECT_EXIT(use_until_the_end(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace base
