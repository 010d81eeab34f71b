#include "base/temporary_folder.h"
#include "castora_core/apresolve.h"
#include "proxytunnel.h"

#include <fstream>
#include <gmock/gmock.h>

namespace castora_core {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Texts = std::vector<std::pair<std::string, std::string>>;

Result<SessionConfig> config_with(std::string_view settings) {
    const base::TemporaryFolder folder;
    const auto path = folder.path() / "service.json";
    std::ofstream(path) << settings;
    setenv("CORVANE_SERVICE_CONFIG", path.c_str(), 1);
    return SessionConfig::from_environment();
}

TEST(ServiceSettings, ReplaceOnlyWhatTheyNameAndRefuseTheRest) {
    const auto config =
        config_with(R"({"fallback_dealer":"d.test","image_host":"[::1]:8443","sign_in_limit":10})").value();
    EXPECT_EQ(config.service.fallback_dealer, "d.test:443");
    EXPECT_EQ(config.service.sign_in_limit, std::chrono::seconds(10));
    EXPECT_EQ(config_with("{}").value().service.sign_in_limit, std::chrono::minutes(5));
    EXPECT_EQ(config.service.image_host, "[::1]:8443");
    EXPECT_EQ(config.service.resolve_host, "apresolve.spotify.com");
    EXPECT_EQ(config.service.server_key_modulus.size(), 256U);

    for (const auto& [settings, complaint] : Texts{
             {R"({"verify":false})", R"(unknown key "verify")"},
             {R"({"resolve_host":"https://a.test/"})", "must be a host"},
             {R"({"resolve_host":"a.test:65536"})", "must be a host"},
             {R"({"resolve_host":7})", "must be a host"},
             {R"({"client_id":"abcd"})", "32 hexadecimal digits"},
             {R"({"sign_in_limit":0})", "seconds up to a day"},
             {R"({"sign_in_limit":"10"})", "seconds up to a day"},
             {R"({"ca_file":"/dev/null"})", "PEM certificates"},
             {R"({"server_key_modulus":")" + std::string(512, '0') + R"("})", "2048-bit"},
             {"[]", "expected a JSON object"},
             {"", "invalid JSON"},
         }) {
        EXPECT_THAT(config_with(settings).error().message, HasSubstr(complaint));
    }
    // The last file has gone with its folder.
    EXPECT_THAT(SessionConfig::from_environment().error().message, HasSubstr("No such file"));
    unsetenv("CORVANE_SERVICE_CONFIG");
}

std::vector<std::string> handed_out(const SessionConfig& config) {
    AccessPoints queues;
    queues.append(AccessPoints::parse_reply(R"({"more":1,"dealer":[],"spclient":[],"accesspoint":
        ["a:4070","b","c:","d:65536","e:-1","f:8o","[::1]:+443","g:80"]})")
                      .value(),
                  config);
    std::vector<std::string> addresses;
    while (const auto address = queues.take(Endpoint::AccessPoint)) {
        addresses.push_back(address->to_string());
    }
    return addresses;
}

TEST(AccessPoints, HandOutWellFormedEntriesOnTheAllowedPortInOrder) {
    EXPECT_THAT(handed_out({}), ElementsAre("a:4070", "[::1]:443", "g:80"));
    EXPECT_THAT(handed_out({.proxy = "http://p"}), ElementsAre("[::1]:443"));
    EXPECT_THAT(handed_out({.proxy = "http://p", .access_point_port = 80}), ElementsAre("g:80"));
    EXPECT_EQ(AccessPoints().take(Endpoint::Dealer).error(),
              Error::unavailable("No access point available for endpoint dealer"));

    EXPECT_THAT(AccessPoints::parse_reply(R"([[],["d:1"],[]])").value()[1], ElementsAre("d:1"));
    for (const auto* reply : {R"({"accesspoint":[],"dealer":[]})", "[[],[]]", "[[],[],[1]]", "[[],[],{}]"}) {
        EXPECT_FALSE(AccessPoints::parse_reply(reply)) << reply;
    }
}

TEST(ProxyTunnel, FindsTheProxyAndJudgesItsAnswer) {
    for (const auto& [url, outcome] : Texts{{"https://user:pw@p", "p:443"},
                                            {"socks://p:1080/", "p:1080"},
                                            {"socks://p", "No port number in the URL"},
                                            {"mailto:p", "No host name in the URL"}}) {
        const auto address = proxytunnel::address_of(url);
        EXPECT_EQ(address ? address->to_string() : address.error().message, outcome);
    }

    std::string full_head = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 16; ++i) {
        full_head += "Via: x\r\n";
    }
    for (const auto& [head, outcome] : Texts{
             {full_head + "\r\n", "stands"},
             {full_head + "\r", "incomplete"},
             {full_head + "Via: x\r\n\r\n", "too many headers"},
             {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
              "Proxy responded with 407: Proxy Authentication Required"},
             {"HTTP/1.1 502\n\n", "Proxy responded with 502: no reason"},
             {"SSH-2.0\r\n", "invalid HTTP version"},
             {"HTTP/1.1 200 OK\rVia: x\r\n\r\n", "invalid new line"},
             {"HTTP/1.1 20 OK\r\n", "invalid response status"},
             {"HTTP/1.1 200 OK\r\nno colon\r\n", "invalid header name"},
         }) {
        const auto stands = proxytunnel::tunnel_stands(head);
        EXPECT_EQ(!stands ? stands.error().message : *stands ? "stands" : "incomplete", outcome);
    }
}

} // namespace
} // namespace castora_core
