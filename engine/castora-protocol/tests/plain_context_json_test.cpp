/*
 * Holds the plain reader against the library's own. Every text is read up to three ways, by the
 * library, by the plain reader and through the codec, and each reading is reduced to hex, or to
 * nothing on failure, so that they can be compared directly. One group of texts must be accepted
 * by the plain reader and another refused, and in both the codec must agree with the library.
 */
#include "base/encoding.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/context.pb.h"
#include "plain_context_json.h"

#include <gmock/gmock.h>
#include <google/protobuf/util/json_util.h>

#include <optional>

namespace castora_protocol {
namespace {

using context::Context;
using enum UnknownMembers;

// Writing sorts map entries, so contexts with equal content compare equal whatever order their
// metadata was read in.
std::string hex_of(const Context& context) {
    return base::to_hex(write_to_bytes(context).value());
}

/// The library's own reading of the text, as bytes, or nothing when it fails.
std::optional<std::string> library_read(std::string_view json, UnknownMembers unknown) {
    Context context;
    google::protobuf::util::JsonParseOptions options;
    // Set as the codec sets it, so that a difference can only come from the path that the text
    // took.
    options.ignore_unknown_fields = unknown == Ignore;
    if (!google::protobuf::util::JsonStringToMessage({json.data(), json.size()}, &context, options).ok()) {
        return std::nullopt;
    }
    return hex_of(context);
}

// A failed reading gives nothing, and the half-filled context is dropped with it.
std::optional<std::string> plain_read(std::string_view json) {
    Context context;
    if (!detail::read_plain_context_json(context, json)) {
        return std::nullopt;
    }
    return hex_of(context);
}

// Takes the path of real callers: the plain reader first, then the library on a cleared message.
std::optional<std::string> codec_read(std::string_view json, UnknownMembers unknown) {
    const auto context = parse_from_json<Context>(json, unknown);
    return context ? std::optional(hex_of(*context)) : std::nullopt;
}

TEST(PlainContextJson, ReadsTheServiceAnswersAsTheLibraryDoes) {
    // The texts cover empty objects, lists and strings, both spellings of the page members, white
    // space in every gap, each single-character escape, and keys and values beyond ASCII.
    for (const std::string_view json : {
             "{}",
             R"({"uri": "spotify:playlist:1", "pages": [{"tracks": [
                 {"uri": "spotify:track:1", "uid": "a1", "metadata": {"added_at": "1700000000", "added_by_username": "x"}},
                 {"uri": "spotify:track:2", "uid": "a2", "metadata": {}}, {"uri": "", "uid": ""}, {}]}]})",
             R"({"url": "context://u", "metadata": {"k": "v", "": ""}, "loading": false, "pages": [
                 {"page_url": "p", "nextPageUrl": "n", "metadata": {"m": "1"}, "loading": true},
                 {"pageUrl": "q", "next_page_url": "", "tracks": []}, {}]})",
             R"({"restrictions": {"disallow_pausing_reasons": ["a", "b"], "disallowSeekingReasons": []}})",
             R"({"restrictions": {}, "pages": []})",
             " \t\r\n{ \"uri\" :\n\"a\" , \"loading\"\t:\rtrue } \n",
             R"({"uri": "q\"b\\s\/f\b\f\n\r\t", "metadata": {"Café – 東京 🎸": "ü"}})",
         }) {
        // `Refuse` is the stricter reading, so agreement also shows that each member is known to
        // the schema.
        EXPECT_EQ(plain_read(json), library_read(json, Refuse)) << json;
        // Needed beside the comparison above, which two failures would pass as well.
        EXPECT_TRUE(plain_read(json)) << json;
        EXPECT_EQ(codec_read(json, Refuse), library_read(json, Refuse)) << json;
        EXPECT_EQ(codec_read(json, Ignore), library_read(json, Ignore)) << json;
    }
}

TEST(PlainContextJson, LeavesEverythingElseToTheLibrary) {
    // Several of these go wrong only after some members have been read, so the plain reader has
    // already filled part of the context when it gives up.
    for (const std::string_view json : {
             // What the library takes, differently or not at all depending on the caller.
             R"({"uri": "a", "x": 1})",
             R"({"pages": [{"tracks": [{"uri": "t", "new": {"a": [1, null]}}]}]})",
             R"({"pages": [{"tracks": [{"uri": "t"}], "next": "n"}]})",
             R"({"restrictions": {"disallow_nothing": []}})",
             // What it takes, and the plain reader leaves to it.
             R"({"pages": [{"tracks": [{"gid": "/w=="}]}]})",
             R"({"uri": null, "loading": null})",
             R"({"pages": [null]})",
             R"({"uri": "\u00e9\ud83c\udfb8"})",
             R"({"loading": "true"})",
             R"({"restrictions": {"disallow_signals": {"g": {"reasons": ["x"]}}}})",
             R"({"uri": "a", "uri": "b"})",
             R"({"pageUrl": "a", "pages": [{"pageUrl": "a", "page_url": "b"}]})",
             R"({"metadata": {"k": "a", "k": "b"}})",
             R"({"restrictions": {"disallow_pausing_reasons": ["a"], "disallowPausingReasons": ["b"]}})",
             "{uri: \"a\"}",
             "{'uri': 'a'}",
             "{\"uri\": \"a\",}",
             "{\"uri\":\f\"a\"}",
             // What it refuses.
             R"({"metadata": {"k": 1}})",
             R"({"uri": ["a"]})",
             "{\"uri\": \"a\tb\"}",
             "{\"uri\": \"\xc3\"}",
             "{\"metadata\": {\"\xed\xa0\x80\": \"\"}}",
             R"({"uri": "a\x"})",
             R"({"uri": "a"} x)",
             R"({"uri": "a")",
             R"({"pages": [{"tracks": [{"uri": "a"})",
         }) {
        EXPECT_FALSE(plain_read(json)) << json;
        // Anything left over from the abandoned reading would show here. For `{"uri": "a", "x":
        // 1}`, the plain reader stores the URI and stops at `x`; the codec must then fail under
        // `Refuse`, and under `Ignore` give a context with just the URI.
        EXPECT_EQ(codec_read(json, Refuse), library_read(json, Refuse)) << json;
        EXPECT_EQ(codec_read(json, Ignore), library_read(json, Ignore)) << json;
    }
}

TEST(PlainContextJson, AnUnknownMemberStillFailsTheServiceAnswer) {
    const auto json = R"({"uri": "c", "pages": [{"tracks": [{"uri": "t", "uid": "u", "new": ""}]}]})";
    const auto refused = parse_from_json<Context>(json, Refuse);
    // An assertion that ends the test, since the lines below read the error, which exists only on
    // failure.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, base::ErrorKind::FailedPrecondition);
    // The wording shows that the error comes from the library's reading and not from the earlier
    // test for an object.
    EXPECT_THAT(refused.error().message, testing::StartsWith("Context cannot be read from JSON"));

    const auto ignored = parse_from_json<Context>(json, Ignore).value();
    // Ignoring `new` must not cost the track the members beside it.
    EXPECT_EQ(ignored.pages(0).tracks(0).uid(), "u");
}

} // namespace
} // namespace castora_protocol
