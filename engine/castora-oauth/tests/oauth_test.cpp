#include "castora_oauth/oauth_client.h"
#include "redirect.h"

#include <gmock/gmock.h>

namespace castora_oauth {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Kind = OAuthError::Kind;

TEST(Redirect, YieldsTheFirstCodeOnlyWithOurPathAndState) {
    const ExpectedRedirect expected{"http://127.0.0.1:5588/login", "s1"};
    EXPECT_EQ(expected.get_code("http://localhost/login?code=a%2Fb+c%2B&code=2&state=s1").value(), "a/b c+");
    for (const auto& [url, kind] : std::vector<std::pair<std::string, Kind>>{
             {"/login?code=a&state=s1", Kind::ReturnedUrlInvalid},
             {"http://localhost/other?code=a&state=s1", Kind::ForeignRedirect},
             {"http://localhost/login?code=a&state=s", Kind::ForeignRedirect},
             {"http://localhost/login?code=a", Kind::ForeignRedirect},
             {"http://localhost/login?error=access_denied", Kind::ForeignRedirect},
             {"http://localhost/login?error=access_denied&state=s1", Kind::CodeMissing},
         }) {
        EXPECT_EQ(expected.get_code(url).error().kind, kind) << url;
    }
}

TEST(Redirect, IsListenedForOnlyOnAnExplicitHttpPort) {
    EXPECT_EQ(get_socket_address("http://[::1]:5588/login"), castora_core::SocketAddress("::1", 5588));
    for (const auto* uri : {"https://127.0.0.1:5588/", "http://127.0.0.1/", "http://127.0.0.1:80/", "app:login"}) {
        EXPECT_EQ(get_socket_address(uri), std::nullopt) << uri;
    }
    EXPECT_EQ(OAuthClientBuilder{.redirect_uri = "no uri"}.build().error().kind, Kind::RedirectUriInvalid);
}

TEST(Redirect, LendsItsOriginToAnotherPath) {
    EXPECT_EQ(with_path("http://[::1]:5588/login?a=b#c", "/Xy-_z"), "http://[::1]:5588/Xy-_z");
}

TEST(Console, APastedRedirectIsCheckedLikeAnyOther) {
    base::Runtime runtime;
    const auto client = *OAuthClientBuilder{.redirect_uri = "https://a.test/login", .launch_browser = false}.build();
    std::istringstream typed("  https://a.test/login?code=c&state=stale \n");
    auto* const keyboard = std::cin.rdbuf(typed.rdbuf());
    EXPECT_EQ(runtime.run(client.get_access_token()).error().kind, Kind::ForeignRedirect);
    EXPECT_EQ(runtime.run(client.get_access_token()).error().kind, Kind::StdinReadFailed);
    std::cin.rdbuf(keyboard);
}

TEST(TokenReply, FallsBackOnWhatWasRequested) {
    const base::Runtime runtime(base::Runtime::Time::Driven);
    const auto client = *OAuthClientBuilder{.redirect_uri = "app:login", .scopes = {"streaming"}}.build();

    const auto bare = client.build_token(R"({"access_token":"a","token_type":"bearer"})").value();
    EXPECT_EQ(std::tie(bare.access_token, bare.refresh_token, bare.token_type), std::tuple("a", "", "Bearer"));
    EXPECT_EQ(bare.expires_at, base::now() + 1h);
    EXPECT_THAT(bare.scopes, ElementsAre("streaming"));

    const auto full =
        client.build_token(R"({"access_token":"a","token_type":"x","refresh_token":"r","expires_in":60,"scope":"b c"})")
            .value();
    EXPECT_EQ(full.refresh_token, "r");
    EXPECT_EQ(full.expires_at, base::now() + 60s);
    EXPECT_THAT(full.scopes, ElementsAre("b", "c"));

    EXPECT_FALSE(client.build_token(R"({"token_type":"Bearer"})"));
}

} // namespace
} // namespace castora_oauth
