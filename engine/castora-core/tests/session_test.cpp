#include "base/async/spawn.h"
#include "base/log_capture.h"
#include "castora_core/audio_key.h"
#include "castora_core/dealer/manager.h"
#include "castora_core/mercury.h"
#include "castora_core/token.h"
#include "castora_core/util.h"
#include "castora_protocol/mercury.pb.h"
#include "product_info.h"

#include <gmock/gmock.h>
#include <thread>

namespace castora_core {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

struct SessionTest : testing::Test {
    base::LogCapture log;
    base::Runtime runtime{base::Runtime::Time::Driven};
    Session session{SessionConfig::default_for_os()};

    /// "ok", or the error's message.
    std::string mercury(std::uint8_t sequence, std::uint8_t flags, const std::vector<std::string>& parts,
                        PacketType type = PacketType::MercuryEvent) {
        auto payload = base::concat(base::Bytes{0, 1, sequence, flags}, base::be_bytes<std::uint16_t>(parts.size()));
        for (const auto& part : parts) {
            base::append(payload, base::be_bytes<std::uint16_t>(part.size()), base::as_bytes(part));
        }
        const auto outcome = session.mercury().dispatch(type, payload);
        return outcome ? "ok" : outcome.error().message;
    }
};

std::string header(const std::string& uri, int status = 200) {
    castora_protocol::mercury::Header message;
    message.set_uri(uri);
    message.set_status_code(status);
    return message.SerializeAsString();
}

TEST_F(SessionTest, AttributesMergeAndTheConfigurationOverridesAutoplay) {
    EXPECT_EQ(session.set_user_attribute("autoplay", "true"), std::nullopt);
    EXPECT_FALSE(session.autoplay());
    session.set_user_attributes({{"filter-explicit-content", "1"}, {"type", "premium"}});
    EXPECT_EQ(session.set_user_attribute("autoplay", "1"), "true");
    EXPECT_TRUE(session.autoplay());
    EXPECT_TRUE(session.filter_explicit_content());

    const Session overridden({.autoplay = false});
    overridden.set_user_attributes({{"autoplay", "1"}});
    EXPECT_FALSE(overridden.autoplay());
}

TEST_F(SessionTest, BeforeTheFirstConnectionKeysFailAtOnceAndARefreshDoesNothing) {
    for (int i = 0; i < 2; ++i) {
        auto request = base::spawn(session.audio_key().request({}, {}));
        runtime.settle();
        ASSERT_TRUE(request.finished());
        EXPECT_EQ(runtime.run(request.join()).error(), Error::unavailable("Session is not connected"));
    }
    session.refresh_transport();
    EXPECT_THAT(log.text(), Not(HasSubstr("Replacing")));
}

TEST_F(SessionTest, IsReleasedOnItsRuntimeWhicheverThreadDropsIt) {
    std::jthread([dropped = std::move(session)]() mutable { const Session last = std::move(dropped); }).join();
    EXPECT_THAT(log.text(), Not(HasSubstr("drop Session")));
    runtime.settle();
    EXPECT_THAT(log.text(), HasSubstr("drop Session"));
}

TEST_F(SessionTest, MercuryAssemblesInterleavedEventsAndAcceptsThoseTheDealerCovers) {
    const auto subscription = session.dealer().add_listen_for("hm://covered/");
    const auto split = header("hm://other/a");
    EXPECT_EQ(mercury(1, 2, {split.substr(0, 5)}), "ok");
    EXPECT_EQ(mercury(2, 0, {header("hm://covered/x")}), "ok");
    EXPECT_EQ(mercury(1, 0, {split.substr(5), "abc"}), "ok");
    EXPECT_EQ(mercury(2, 1, {"d"}), "ok");
    EXPECT_THAT(mercury(1, 1, {"de"}), HasSubstr(R"(uri: "hm://other/a", status_code: 200, payload: [3, 2])"));

    EXPECT_THAT(mercury(3, 1, {header("hm://covered/x", 404)}), HasSubstr("status_code: 404"));
    EXPECT_EQ(mercury(4, 0, {split}, PacketType::MercuryReq), "error handling packet type: MercuryReq");
    EXPECT_THAT(log.text(), HasSubstr("Ignore seq [4] cmd b2"));

    EXPECT_EQ(mercury(5, 0, {split}), "ok");
    session.mercury().reset();
    EXPECT_EQ(mercury(5, 1, {}), "Mercury message without a header");
}

TEST(ProductInfo, JoinsEntitiesAndStopsAtBrokenXml) {
    struct Case {
        std::string xml;
        UserAttributes attributes;
        bool broken;
    };
    for (const auto& [xml, attributes, broken] : std::vector<Case>{
             {"<?xml version='1.0'?><p><n x='1'>a&amp;b&#33;</n><e/><!--c--></p>\n", {{"n", "a&b!"}}, false},
             {"<a>1</a><b>2</b>\n<a>3</a>", {{"a", "3"}, {"b", "2"}}, false},
             {"<p><a>1</a><type>prem", {{"a", "1"}}, true},
             {"<p><a>1</a><b>&nothing;</b><c>3</c></p>", {{"a", "1"}}, true},
             {"<a>1</a>junk", {{"a", "1"}}, true},
             {"", {}, true},
         }) {
        const auto info = parse_product_info(xml);
        EXPECT_EQ(info.attributes, attributes) << xml;
        EXPECT_EQ(info.error.has_value(), broken) << xml;
    }
}

TEST(Token, ExpiresTenSecondsEarly) {
    const auto obtained = std::chrono::system_clock::now();
    for (const auto& [lifetime, usable] : {std::pair(3600s, 3590s), std::pair(5s, 0s)}) {
        const Token token{.expires_in = lifetime, .timestamp = obtained};
        EXPECT_FALSE(token.is_expired(obtained + usable));
        EXPECT_TRUE(token.is_expired(obtained + usable + 1ns));
    }
}

TEST(HashCash, StartsFromTheContextAndGivesUpOnTheImpossible) {
    const auto prefix = base::as_bytes("prefix");
    EXPECT_EQ(base::to_hex(solve_hash_cash({}, prefix, 0).value().suffix), "95601890afd807090000000000000000");
    EXPECT_EQ(solve_hash_cash({}, prefix, -1, 1s).error(), Error::deadline_exceeded("1 seconds expired"));
}

} // namespace
} // namespace castora_core
