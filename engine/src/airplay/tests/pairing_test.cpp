/*
 * Checks pairing from the message encoding up to the stored records: item lists, codes, error
 * replies, receiver identifiers, key exchange, signatures and the keychain. Most cases sit on a
 * limit, with the last accepted input next to the first refused one. The storage tests run against
 * a keychain held in memory, whose contents they read and plant directly.
 */
#include "airplay/keychain.h"
#include "airplay/pairing_messages.h"
#include "airplay/plist.h"
#include "airplay/srp.h"
#include "airplay/tests/support.h"
#include "base/log_capture.h"

#include <map>

namespace corvane::airplay {
namespace {

using testing::HasSubstr;
using tlv8::Type;

TEST(Tlv8, LongValuesTravelInPiecesAndACutItemIsDropped) {
    EXPECT_EQ(tlv8::encode({{Type::Salt, Bytes()}}), (Bytes{2, 0}));
    // 255 bytes still fit one piece, so the size is the value plus a single type byte and length
    // byte.
    EXPECT_EQ(tlv8::encode({{Type::Salt, Bytes(255)}}).size(), 257U);
    // The two pieces of the identifier are joined although a State item stands between them. The
    // last item promises two bytes and brings one, so it is left out without spoiling the rest.
    EXPECT_EQ(tlv8::decode(Bytes{1, 1, 'a', 6, 1, 2, 1, 1, 'b', 3, 2, 0}),
              (tlv8::Items{{Type::Identifier, bytes("ab")}, {Type::State, 2}}));
    // A type byte without a length is a cut item too, and leaves an empty list instead of an
    // error.
    EXPECT_EQ(tlv8::decode(Bytes{6}), tlv8::Items());
}

TEST(PairingCode, IsFourToEightDigits) {
    for (const auto* text : {"0000", "12345678"}) {
        EXPECT_EQ(PairingCode::parse(text)->digits(), text);
    }
    // Besides the lengths just outside the range, a letter and a leading space are refused; the
    // text is not trimmed.
    for (const auto* text : {"", "123", "123456789", "12a4", " 1234"}) {
        EXPECT_FALSE(PairingCode::parse(text)) << text;
    }
}

TEST(PairingMessage, AnErrorItemNamesTheCause) {
    using enum PairingError::Kind;
    const auto cause = [](const Bytes& error, Exchange exchange) {
        return PairingMessage::from_reply({200, tlv8::encode({{Type::Error, error}})}, "", exchange).error().kind;
    };
    // An empty error value and the unlisted code 9 both end as a plain rejection, so an unknown
    // cause is still an error.
    const std::pair<Bytes, PairingError::Kind> cases[] = {
        {{}, Rejected},     {{2}, WrongCode}, {{3}, TooManyAttempts}, {{4}, Unavailable}, {{5}, TooManyAttempts},
        {{6}, Unavailable}, {{7}, Busy},      {{9}, Rejected},
    };
    for (const auto& [error, kind] : cases) {
        EXPECT_EQ(cause(error, Exchange::CodeSetup), kind) << testing::PrintToString(error);
    }
    // The same code 2 means a wrong code during setup, but a revoked pairing when an existing one
    // is verified.
    EXPECT_EQ(cause({2}, Exchange::Verify), Revoked);
}

TEST(Advertised, AnUnusableIdentifierFallsBackToTheDeviceId) {
    const auto advertised = [](const plist::Value& pi, const char* device) {
        return parse_advertised({200, plist::binary_plist(plist::Dictionary{{"pi", pi}, {"deviceID", device}})});
    };
    EXPECT_EQ(advertised(std::string(64, 'a'), "AA:01")->identifier, std::string(64, 'a'));
    // 65 characters is one too many; the others are empty, hold a space, a slash or a letter
    // outside ASCII, or are no string at all.
    for (const auto& pi : plist::Array{std::string(65, 'a'), "", "a b", "a/b", "é", 7}) {
        EXPECT_EQ(advertised(pi, "AA:01")->identifier, "AA:01");
    }
    // With neither value usable there is nothing left to fall back to, and parsing fails.
    EXPECT_EQ(advertised("", "?").error().kind, PairingError::Kind::NoIdentity);
}

TEST(Srp, AServerKeyThatWouldFixTheSecretIsRefused) {
    const auto prove = [](const Bytes& server_public) { return srp::client_proof({}, server_public, Key{1}, "1234"); };
    EXPECT_EQ(outcome(prove(Bytes(383, 1))), "server public key B is 383 bytes, expected 384");
    EXPECT_EQ(outcome(prove(Bytes(384))), "server public key B is congruent to zero mod N");

    const auto proof = *prove(Bytes(384, 1));
    EXPECT_TRUE(proof.check_server(proof.expected_m2));
    // The first 63 bytes of the right proof must not pass, so the comparison has to cover the
    // length as well.
    EXPECT_FALSE(proof.check_server(ByteView(proof.expected_m2).first(63)));
}

TEST(Curves, ABadKeyIsToldFromABadSignature) {
    const auto message = bytes("message");
    for (std::uint8_t seed = 0; seed < 16; ++seed) {
        const auto signature = ed25519_sign(Key{seed}, message);
        EXPECT_TRUE(verify_signature(ed25519_public_key(Key{seed}), message, signature));
        // Key 99 belongs to none of the seeds 0 to 15, yet it is a valid point, so the failure
        // must be blamed on the signature.
        EXPECT_EQ(verify_signature(ed25519_public_key(Key{99}), message, signature).error().kind,
                  PairingError::Kind::BadSignature);
    }
    // No point of the curve has y = 2.
    EXPECT_EQ(verify_signature(Key{2}, message, {}).error().kind, PairingError::Kind::BadKey);
    EXPECT_EQ(x25519_shared_secret(Key{1, 2, 3}, Key{}), std::nullopt);
}

// Keeps secrets by account name alone and ignores the rest of the item. The map is public so that
// a test can compare the exact stored text or put a damaged record in place.
class MemoryKeychain final : public platform::Keychain {
public:
    Result<std::optional<std::string>> read(const platform::KeychainItem& item) override {
        // Looks before indexing, because the map's index operator would create an empty secret for
        // an absent account.
        return secrets.contains(item.account) ? std::optional(secrets[item.account]) : std::nullopt;
    }
    Result<> write(const platform::KeychainItem& item, const std::string&, const std::string& secret) override {
        secrets[item.account] = secret;
        return {};
    }
    Result<> remove(const platform::KeychainItem& item) override {
        secrets.erase(item.account);
        return {};
    }

    std::map<std::string, std::string> secrets;
};

TEST(KeychainPairingStore, RecordsKeepTheirStoredForm) {
    MemoryKeychain keychain;
    KeychainPairingStore store(keychain);
    const ControllerIdentity identity{"ID", {0xab}};
    const PairedReceiver receiver{"AA:01", {1, 2}, R"(The "Den")", {0xcd}};
    ASSERT_TRUE(store.save_controller(identity) && store.save_receiver(receiver));

    // One byte written as two digits plus these 62 makes the 64 hex digits of a 32-byte key.
    const std::string zeros(62, '0');
    EXPECT_EQ(keychain.secrets["controller"], R"({"v":1,"id":"ID","seed":"ab)" + zeros + R"("})");
    EXPECT_EQ(keychain.secrets["receiver:AA:01"],
              R"({"v":1,"identifier":"0102","public_key":"cd)" + zeros + R"(","name":"The \"Den\""})");
    EXPECT_EQ(store.receiver("AA:01").value(), receiver);

    // Reading is more lenient than writing: upper-case hex, another order of members, an unknown
    // member and a trailing space are all accepted.
    keychain.secrets["controller"] = R"({"seed":"AB)" + zeros + R"(","extra":[],"id":"ID","v":1} )";
    EXPECT_EQ(store.controller().value(), identity);
}

TEST(KeychainPairingStore, AnUnreadableRecordCountsAsAbsentAndStays) {
    // This seed is valid, so the records that use it fail for their other defect: a wrong version,
    // a missing id or a repeated one.
    const std::string seed = R"("seed":")" + std::string(64, 'a') + '"';
    for (const std::string& record : std::vector<std::string>{
             R"({"v":2,"id":"x",)" + seed + "}",
             R"({"v":1,)" + seed + "}",
             R"({"v":1,"id":"x","id":"y",)" + seed + "}",
             R"({"v":1,"id":"x","seed":"aaaa"})",
             "[]",
         }) {
        // A new capture for each record keeps the message of an earlier round from satisfying the
        // check.
        const base::LogCapture log;
        MemoryKeychain keychain;
        keychain.secrets["controller"] = record;
        EXPECT_EQ(KeychainPairingStore(keychain).controller().value(), std::nullopt) << record;
        EXPECT_THAT(log.text(), HasSubstr("the stored pairing identity is unreadable"));
        EXPECT_EQ(keychain.secrets["controller"], record);
    }
}

} // namespace
} // namespace corvane::airplay
