#include "base/encoding.h"
#include "base/log_capture.h"
#include "castora_protocol/authentication.pb.h"
#include "castora_protocol/clienttoken_http.pb.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/connect.pb.h"
#include "castora_protocol/enums.h"
#include "castora_protocol/extended_metadata.pb.h"
#include "castora_protocol/keyexchange.pb.h"
#include "castora_protocol/login5.pb.h"
#include "castora_protocol/metadata.pb.h"
#include "castora_protocol/packages.h"
#include "castora_protocol/playlist4_external.pb.h"
#include "castora_protocol/transfer_state.pb.h"

#include <gmock/gmock.h>

namespace castora_protocol {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

base::Bytes hex(std::string digits) {
    std::erase(digits, ' ');
    return base::from_hex(digits).value();
}

template <class Message>
Message read(const std::string& digits) {
    return parse_from_bytes<Message>(hex(digits)).value();
}

/// The bytes after reading and writing them again, or the error of reading.
template <class Message>
base::Result<base::Bytes> rewrite(base::ByteView bytes) {
    return write_to_bytes(TRY(parse_from_bytes<Message>(bytes)));
}

TEST(Handshake, ClientHello) {
    keyexchange::ClientHello hello;
    auto& build = *hello.mutable_build_info();
    build.set_product(0);
    build.add_product_flags(keyexchange::PRODUCT_FLAGS_NONE);
    build.set_platform(1);
    build.set_version(124200290);
    hello.add_supported_cryptosuites(keyexchange::CRYPTOSUITE_SHANNON);
    auto& key = *hello.mutable_login_crypto_hello()->mutable_diffie_hellman();
    key.set_gc(std::string(96, '\x11'));
    hello.set_client_nonce(std::string(16, '\x22'));
    hello.set_padding("\x1e");

    const auto incomplete = write_to_bytes(hello);
    ASSERT_FALSE(incomplete);
    EXPECT_THAT(incomplete.error().message, AllOf(HasSubstr("not initialized"), HasSubstr("known_server_keys")));

    key.set_known_server_keys(1);
    EXPECT_EQ(write_to_bytes(hello).value(),
              hex("52 0e 5000 a00100 f00101 c002e2ca9c3b  f00100  9203 67 52 65 52 60" + std::string(192, '1') +
                  "a00101  e203 10" + std::string(32, '2') + "b204 01 1e"));
}

TEST(Handshake, ChallengeAndResponse) {
    const auto answer = read<keyexchange::APResponseMessage>(
        "52 1c  52 0d 52 0b 52 02 6773 a00100 f201 01 53  a20100 f20100 c20200  9203 01 ff");
    const auto& key = answer.challenge().login_crypto_challenge().diffie_hellman();
    EXPECT_EQ(key.gs(), "gs");
    EXPECT_EQ(key.gs_signature(), "S");

    keyexchange::ClientResponsePlaintext response;
    response.mutable_login_crypto_response()->mutable_diffie_hellman()->set_hmac(std::string(20, '\x33'));
    response.mutable_pow_response();
    response.mutable_crypto_response();
    EXPECT_EQ(write_to_bytes(response).value(), hex("5218 5216 5214" + std::string(40, '3') + "a20100 f20100"));
}

TEST(Wire, TransferState) {
    const auto state =
        read<transfer_state::TransferState>("0a 04 0801 1801"
                                            "12 19 08e807 10904e 19000000000000f03f 2001 2a 06 120175 1a01ff"
                                            "1a 18 0a 03 0a0166  12 0c 0a0163 1a 07 0a016b 12023432  2a 03 0a0170"
                                            "22 07 0a 03 0a0171 1001");
    EXPECT_TRUE(state.context_player_options().shuffling_context());
    EXPECT_FALSE(state.context_player_options().has_repeating_context());
    EXPECT_TRUE(state.context_player_options().repeating_track());
    EXPECT_EQ(state.playback().timestamp(), 1000);
    EXPECT_EQ(state.playback().position_as_of_timestamp(), 10000);
    EXPECT_EQ(state.playback().playback_speed(), 1.0);
    EXPECT_TRUE(state.playback().is_paused());
    EXPECT_EQ(state.playback().current_track().uid(), "u");
    EXPECT_EQ(state.playback().current_track().gid(), "\xff");
    EXPECT_EQ(state.session().play_origin().feature_identifier(), "f");
    EXPECT_EQ(state.session().context().uri(), "c");
    EXPECT_EQ(state.session().context().metadata().at("k"), "42");
    EXPECT_THAT(state.session().suppressions().providers(), ElementsAre("p"));
    EXPECT_EQ(state.queue().tracks(0).uri(), "q");
    EXPECT_TRUE(state.queue().is_playing_queue());
}

TEST(Wire, ExtendedMetadataDownToItsTrack) {
    const auto answer =
        read<extended_metadata::BatchedExtensionResponse>("12 37 100a 1a 33 120175 1a 2e 0a0174 12 29"
                                                          "12014e  1a 0b 120141 8a01 05 0a 03 18800a  38c0fc15"
                                                          "5a 0a 0a020103 0804 1a025345  62 05 0a01aa 1016  4801");
    const std::string& value = answer.extended_metadata(0).extension_data(0).extension_data().value();
    const auto track = parse_from_bytes<metadata::Track>(base::as_bytes(value)).value();
    EXPECT_EQ(track.name(), "N");
    EXPECT_EQ(track.album().name(), "A");
    EXPECT_EQ(track.album().cover_group().image(0).width(), 640);
    EXPECT_EQ(track.duration(), 180000);
    EXPECT_THAT(track.restriction(0).catalogue(), ElementsAre(1, 3, 4));
    EXPECT_EQ(track.restriction(0).countries_forbidden(), "SE");
    EXPECT_EQ(track.file(0).format(), metadata::AudioFile::FLAC_FLAC_24BIT);
    EXPECT_TRUE(track.explicit_());
}

TEST(Wire, UndeclaredEnumNumbersStayInTheirField) {
    EXPECT_EQ(read<metadata::AudioFile>("100c").format(), 12);
    EXPECT_EQ(read<keyexchange::APLoginFailed>("5063").error_code(), 99);
    EXPECT_EQ(read<authentication::LoginCredentials>("a00107").auth_type(), 7);
    EXPECT_EQ(read<connect::ClusterUpdate>("1009").update_reason(), 9);
    EXPECT_EQ(read<login5::LoginResponse>("100c").error(), 12);

    EXPECT_EQ(enum_name<keyexchange::ErrorCode>(12), "BadCredentials");
    EXPECT_EQ(enum_name<keyexchange::ErrorCode>(99), "99");
    EXPECT_EQ(enum_or_default<login5::LoginError>(8), login5::TRY_AGAIN_LATER);
    EXPECT_EQ(enum_or_default<metadata::Album::Type>(0), metadata::Album::ALBUM);
}

TEST(Wire, KeepsOrRejects) {
    using playlist4_external::PlaylistModificationInfo;
    const struct {
        const char* what;
        base::Result<base::Bytes> (*rewrite)(base::ByteView);
        const char* digits;
        bool accepted;
    } cases[] = {
        {"nothing", rewrite<player::PlayerState>, "", true},
        {"an undeclared enum number", rewrite<player::PlaybackQuality>, "0809", true},
        {"an unknown field", rewrite<player::ProvidedTrack>, "0a0161 5a01ff", true},
        {"a known number with another wire type", rewrite<session::Session>, "1801", true},
        {"any bytes in a bytes field", rewrite<context::ContextTrack>, "1a01ff", true},
        {"a truncated number", rewrite<player::PlayerState>, "0880", false},
        {"a length past the end", rewrite<metadata::Track>, "120561", false},
        {"a stray group end", rewrite<metadata::Track>, "0c", false},
        {"bad text in proto3", rewrite<player::ProvidedTrack>, "0a01ff", false},
        {"bad text in proto2", rewrite<metadata::Track>, "1a03 1201ff", false},
        {"bad text in a map", rewrite<context::Context>, "1a06 0a016b 1201ff", false},
        {"no error code", rewrite<keyexchange::APLoginFailed>, "a00101", false},
        {"a whole welcome", rewrite<authentication::APWelcome>, "5200 a00100 c80100 f00101 c20200", true},
        {"a welcome without field 25", rewrite<authentication::APWelcome>, "5200 a00100 f00101 c20200", false},
        {"a challenge without field 50", rewrite<keyexchange::APChallenge>, "5200 a20100 f20100 c20200", false},
        {"a required field missing deep down", rewrite<PlaylistModificationInfo>, "2206 0802 1202 1200", false},
    };
    const base::LogCapture log;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto result = each.rewrite(hex(each.digits));
        ASSERT_EQ(result.has_value(), each.accepted);
        if (result) {
            EXPECT_EQ(*result, hex(each.digits));
        } else {
            EXPECT_EQ(result.error().kind, base::ErrorKind::FailedPrecondition);
        }
    }
    EXPECT_THAT(log.text(), HasSubstr("invalid UTF-8")) << "the library's complaints belong in our log";
}

TEST(Wire, NestingEndsAtAHundredLevels) {
    metadata::Track top;
    metadata::Track* deepest = &top;
    for (int level = 0; level < 100; ++level) {
        deepest = deepest->add_alternative();
    }
    EXPECT_TRUE(rewrite<metadata::Track>(write_to_bytes(top).value()));
    deepest->add_alternative();
    EXPECT_FALSE(rewrite<metadata::Track>(write_to_bytes(top).value()));
}

TEST(DebugText, HoldsNoSecret) {
    // Every text is "secret", but for the domain. The token's answer also has it in an unknown field.
    const std::string secret = "06 736563726574";
    EXPECT_EQ(
        debug_text(read<clienttoken_http::ClientTokenResponse>("12 17 0a" + secret + "183c 22030a0164 7a" + secret)),
        R"(ClientTokenResponse { granted_token { token: "<redacted>" refresh_after_seconds: 60 )"
        R"(domains { domain: "d" } } })");
    for (const std::string& text : {
             debug_text(read<login5::LoginRequest>("12" + secret + "a206 08 12" + secret)),
             debug_text(read<login5::LoginResponse>("0a 10 12" + secret + "1a" + secret + "32" + secret)),
             debug_text(read<authentication::LoginCredentials>("a00103 f201" + secret)),
             debug_text(read<authentication::APWelcome>("5200 a00100 c80100 f00101 c202" + secret)),
         }) {
        EXPECT_THAT(text, AllOf(HasSubstr("<redacted>"), Not(HasSubstr("secret"))));
    }
}

} // namespace
} // namespace castora_protocol
