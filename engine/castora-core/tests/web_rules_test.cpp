#include "base/log_capture.h"
#include "castora_core/cdn_url.h"
#include "castora_core/http_client.h"
#include "castora_protocol/storage_resolve.pb.h"
#include "http/rate_limiter.h"

#include <gmock/gmock.h>

namespace castora_core {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(RateLimiter, GivesEachDomainABurstAndThenTenRequestsASecond) {
    http::RateLimiter limiter;
    const base::Instant start(1h);
    for (const auto now : {start, start + 1h}) {
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(limiter.take(i % 2 ? "a.example.com" : "b.c.example.com", now));
        }
        EXPECT_EQ(limiter.take("example.com", now + 99ms),
                  base::fail(base::Error::resource_exhausted("rate limited for at least another 0 seconds")));
        EXPECT_TRUE(limiter.take("example.org", now));
        EXPECT_TRUE(limiter.take("example.com", now + 100ms));
        EXPECT_FALSE(limiter.take("example.com", now + 100ms));
    }
}

TEST(RetryAfter, IsAWaitOfAtMostTenSecondsFromTheFirstHeaderPresent) {
    EXPECT_EQ(HttpClient::get_retry_after({{"retry-after", "+10"}}), 10s);
    EXPECT_EQ(HttpClient::get_retry_after({{"Retry-After", "0"}}), 0s);
    const auto soon = std::to_string(Date::now_utc().as_timestamp_ms() + 10'000);
    EXPECT_GT(HttpClient::get_retry_after({{"Fastly-RateLimit-Reset", soon}, {"Retry-After", "0"}}), 0s);

    const HttpHeaders unusable[] = {
        {},
        {{"Retry-After", "11"}},
        {{"Retry-After", "-1"}},
        {{"Retry-After", "+-0"}},
        {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}},
        // Times 1000 this wraps around to 384.
        {{"Retry-After", "18446744073709552"}},
        {{"Fastly-RateLimit-Reset", "-9223372036854775808"}, {"Retry-After", "1"}},
        {{"X-RateLimit-Next", "soon"}, {"Retry-After", "1"}},
        {{"X-RateLimit-Next", "2020-01-01T00:00:00Z"}},
    };
    for (const auto& headers : unusable) {
        EXPECT_EQ(HttpClient::get_retry_after(headers), std::nullopt) << "case " << &headers - unusable;
    }
}

base::Result<CdnUrl> resolved(const std::vector<std::string>& urls, int result = 0, const std::string& file = "id") {
    castora_protocol::storage_resolve::StorageResolveResponse storage;
    storage.set_result(result);
    storage.set_file_id(file);
    storage.mutable_cdn_url()->Add(urls.begin(), urls.end());
    return CdnUrl::try_from({}, storage);
}

TEST(CdnUrl, ReadsTheExpiryInEachFormAndLogsNoSignature) {
    const base::LogCapture log;
    const std::pair<std::string, bool> queries[] = {
        {"?Expires=5~x&verify=1000-secret", true},
        {"?__token__=st=1~exp=1000~hmac=secret", true},
        {"?__token__=exp%3D1000", true},
        {"?Expires=1000~FullPath~hmac=secret", true},
        {"?1000_secret", true},
        {"?1000", true},
        {"", false},
        {"?verify=1000&secret", false},
        {"?__token__=secret", false},
        {"?Expires=1000", false},
        {"?Verify=1000-secret", false},
        {"?9223372036854775807_secret", false},
        {"?999999999999_secret", false},
    };
    for (const auto& [query, expires] : queries) {
        const auto expiry = resolved({"https://cdn.example/file" + query}).value().urls.at(0).expiry;
        EXPECT_EQ(expiry.transform(&Date::as_timestamp_ms), expires ? std::optional(700'000) : std::nullopt) << query;
    }
    EXPECT_THAT(log.text(), HasSubstr("Unknown CDN URL format: https://cdn.example/file\n"));
    EXPECT_THAT(log.text(), Not(HasSubstr("secret")));
}

TEST(CdnUrl, HandsOutOnlyWebAddressesThatHaveNotExpired) {
    const std::string stale = "https://a.example/?1000_x";
    const std::string fresh = "http://b.example/?99999999999_x";
    EXPECT_THAT(resolved({stale, fresh}, 7)->try_get_urls().value(), ElementsAre(fresh));
    EXPECT_THAT(resolved({stale}, 0, "")->try_get_urls().value(), ElementsAre(stale));
    EXPECT_EQ(resolved({stale})->try_get_urls().error().message, "all URLs expired");
    EXPECT_EQ(resolved({})->try_get_urls().error().message, "no URLs resolved");
    EXPECT_EQ(resolved({fresh}, 3).error().message, "resolved storage is not for CDN");
    for (const auto* address : {"file:///etc/passwd", "ftp://a.example/", "a.example/file", "https://a.example/a b"}) {
        EXPECT_FALSE(resolved({fresh, address}, 0, "")) << address;
    }
}

} // namespace
} // namespace castora_core
