/*
 * Tests the reading of JSON through the codec, the conversions of restrictions, and the building
 * and writing of contexts. Most results are compared as hex of the written bytes, which pins field
 * numbers as well as values.
 */
#include "base/encoding.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/context.pb.h"
#include "castora_protocol/impl_trait.h"
#include "castora_protocol/social_connect_v2.pb.h"

#include <gmock/gmock.h>

namespace castora_protocol {
namespace {

using context::Context;
using enum UnknownMembers;

std::string hex_of(const google::protobuf::Message& message) {
    return base::to_hex(write_to_bytes(message).value());
}

TEST(Json, UnknownMembersAreRefusedOrIgnored) {
    // The unknown member `new` sits three levels down, which shows that the caller's choice holds
    // for nested messages.
    const auto json = R"({"uri": "c", "pages": [{"nextPageUrl": "n", "tracks": [{"gid": "/w==", "new": {"a": [1]}}]},
                                                {"page_url": "p", "loading": null}]})";
    EXPECT_EQ(parse_from_json<Context>(json, Refuse).error().kind, base::ErrorKind::FailedPrecondition);

    const auto context = parse_from_json<Context>(json, Ignore).value();
    EXPECT_EQ(context.pages(0).next_page_url(), "n");
    // A gid is base64 in JSON: `/w` stands for the bits 111111 110000, whose first eight make
    // 0xff.
    EXPECT_EQ(context.pages(0).tracks(0).gid(), "\xff");
    EXPECT_EQ(context.pages(1).page_url(), "p");
    // A JSON null leaves the field unset and is not read as false.
    EXPECT_FALSE(context.pages(1).has_loading());

    // These fail even when unknown members are ignored: some are no object, some are broken off or
    // trailed by text, some hold a wrong type or bad UTF-8.
    for (const auto* bad :
         {"", "null", "[]", "[{}]", "42", "{", "{} x", R"({"uri": 1})", R"({"pages": [3]})", "{\"uri\": \"\xff\"}"}) {
        EXPECT_FALSE(parse_from_json<Context>(bad, Ignore)) << bad;
    }
}

TEST(Json, EnumsByNameOrNumberAndLongNumbersAsText) {
    for (const std::string reason : {R"("USER_JOINED")", "2"}) {
        const auto json = R"({"session": {"timestamp": "5", "hostActiveDeviceId": ""}, "reason": )" + reason + "}";
        // `0a04` opens the session with four bytes, `0805` is the timestamp 5, `7200` is the host
        // device, set but empty, and `1002` is the reason 2.
        EXPECT_EQ(hex_of(parse_from_json<social_connect_v2::SessionUpdate>(json, Ignore).value()), "0a04080572001002");
    }
}

TEST(Restrictions, TakeTheNumbersOfThePlayerState) {
    const auto json =
        R"({"restrictions": {"disallow_add_to_queue_reasons": ["q"], "disallowSettingPlaybackSpeed": ["s"],
        "disallow_setting_modes": {"m": {"values": {"v": {"reasons": ["r"]}}}},
        "disallow_signals": {"g": {"reasons": ["x"]}}}})";
    for (const auto unknown : {Refuse, Ignore}) {
        // The tag bytes `c201` make 66 + 128 = 194, which is field 24 with a length. `ca01`,
        // `e201` and `ea01` are fields 25, 28 and 29 in the same way.
        EXPECT_EQ(hex_of(impl_trait::to_player(parse_from_json<Context>(json, unknown).value().restrictions())),
                  "c2010171"
                  "ca010173"
                  "e2010f0a016d120a0a080a017612030a0172"
                  "ea01080a016712030a0178");
    }
}

TEST(Restrictions, KeepTheListsBothFormsShareAndUnknownFields) {
    restrictions::Restrictions source;
    // Fields 1 to 21 have the same number in both messages, so the converted message must give the
    // very bytes of the source. Each list holds its own number as text, which would expose two
    // lists exchanged.
    for (int number = 1; number <= 21; ++number) {
        source.GetReflection()->AddString(&source, source.GetDescriptor()->FindFieldByNumber(number),
                                          std::to_string(number));
    }
    source.mutable_unknown_fields()->AddVarint(40, 1);
    EXPECT_EQ(hex_of(impl_trait::to_player(source)), hex_of(source));
}

TEST(Contexts, EqualOnesGiveEqualBytes) {
    Context forwards;
    Context backwards;
    for (int i = 0; i < 50; ++i) {
        (*forwards.mutable_metadata())[std::to_string(i)] = "value";
        (*backwards.mutable_metadata())[std::to_string(49 - i)] = "value";
    }
    EXPECT_EQ(hex_of(forwards), hex_of(backwards));
}

TEST(Contexts, PageFromUris) {
    // Each `2203` opens a track of three bytes, and `0a01` a URI of one.
    EXPECT_EQ(hex_of(impl_trait::page_from(std::vector<std::string>{"a", "b"})), "22030a016122030a0162");
}

} // namespace
} // namespace castora_protocol
