#include "castora_core/http_client.h"

#include "base/log.h"
#include "castora_core/date.h"
#include "castora_core/error.h"
#include "castora_core/version.h"
#include "http/decimal.h"
#include "http/pool.h"
#include "http/rate_limiter.h"
#include "http/transfer.h"
#include "http/url.h"

#include <boost/beast/http/status.hpp>

namespace castora_core {
namespace {

using base::Task;

constexpr base::Logger logger{"castora_core::http_client"};

constexpr std::chrono::milliseconds longest_retry_wait{10'000};

ErrorKind kind_of(int status) {
    static const std::pair<ErrorKind, std::vector<int>> kinds[] = {
        {ErrorKind::NotFound, {301, 307, 308, 404, 410}},
        {ErrorKind::InvalidArgument, {400, 405, 406, 411, 413, 414, 415, 431, 505}},
        {ErrorKind::Unauthenticated, {401, 407, 511}},
        {ErrorKind::PermissionDenied, {402, 403}},
        {ErrorKind::DeadlineExceeded, {408, 504}},
        {ErrorKind::FailedPrecondition, {412, 417, 428}},
        {ErrorKind::OutOfRange, {416}},
        {ErrorKind::ResourceExhausted, {429}},
        {ErrorKind::Unavailable, {421, 451, 500, 503}},
        {ErrorKind::Unimplemented, {501}},
    };
    for (const auto& [kind, statuses] : kinds) {
        if (std::ranges::count(statuses, status) > 0) {
            return kind;
        }
    }
    return ErrorKind::Unknown;
}

/// In milliseconds. The first header that is present decides, even when its value is of no use.
std::optional<std::int64_t> requested_wait(const HttpHeaders& headers) {
    const std::int64_t now = Date::now_utc().as_timestamp_ms();
    if (const auto next = headers.get("X-RateLimit-Next")) {
        const auto date = Date::from_iso8601(*next);
        return date ? std::optional(date->as_timestamp_ms() - now) : std::nullopt;
    }
    if (const auto reset = headers.get("Fastly-RateLimit-Reset")) {
        return http::parse_signed(*reset).and_then([now](std::int64_t instant) -> std::optional<std::int64_t> {
            std::int64_t wait = 0;
            return __builtin_sub_overflow(instant, now, &wait) ? std::nullopt : std::optional(wait);
        });
    }
    return headers.get("Retry-After").and_then(http::parse_signed).and_then(http::seconds_to_ms);
}

Result<> check_values(const HttpHeaders& headers) {
    const auto is_control = [](unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7f; };
    for (const auto& [name, value] : headers) {
        if (std::ranges::any_of(value, is_control)) {
            return fail(Error::invalid_argument("failed to parse header value"));
        }
    }
    return {};
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
    for (const auto& [name, value] : headers) {
        set(name, value);
    }
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
    values_[base::to_lower(name)] = value;
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
    const auto found = values_.find(base::to_lower(name));
    return found == values_.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

int HttpResponse::status() const {
    return transfer_->status();
}

const HttpHeaders& HttpResponse::headers() const {
    return transfer_->headers();
}

Task<Result<base::Bytes>> HttpResponse::read_some() {
    return transfer_->read_some();
}

Task<Result<base::Bytes>> HttpResponse::read_all(std::size_t limit) {
    const auto too_long = [limit] {
        return fail(Error::resource_exhausted(fmt::format("the answer is longer than {} bytes", limit)));
    };
    const auto declared = headers().get("content-length").and_then([](std::string_view length) {
        return base::parse_integer<std::size_t>(length);
    });
    if (declared && *declared > limit) {
        co_return too_long();
    }
    base::Bytes body;
    body.reserve(declared.value_or(0));
    while (true) {
        const auto piece = CO_TRY(co_await read_some());
        if (piece.empty()) {
            co_return body;
        }
        if (piece.size() > limit - body.size()) {
            co_return too_long();
        }
        base::append(body, piece);
    }
}

HttpClient::HttpClient(HttpSettings settings)
    : settings_(std::move(settings)), rate_limiter_(std::make_unique<http::RateLimiter>()) {}

HttpClient::~HttpClient() = default;

Task<Result<HttpResponse>> HttpClient::request_stream(HttpRequest request) {
    static const auto user_agent =
        fmt::format("Spotify/{} OSX/0 (castora-{})", version::spotify_build_number, version::short_commit);
    request.headers.set("user-agent", user_agent);
    CO_TRY(check_values(request.headers));
    const auto url = http::Url::parse(request.url);
    if (!url || !url->is_http()) {
        co_return fail(Error::invalid_argument("not a valid http or https URL"));
    }
    if (settings_.proxy && !http::Url::parse(*settings_.proxy)) {
        co_return fail(Error::invalid_argument("not a valid proxy URL"));
    }
    CO_TRY(rate_limiter_->take(url->host, base::now()));

    // A silent connection in either means that the network has changed under both.
    if ((pool_ && pool_->suspect()) || (background_pool_ && background_pool_->suspect())) {
        pool_.reset();
        background_pool_.reset();
    }
    auto& pool = request.background ? background_pool_ : pool_;
    if (!pool) {
        pool = std::make_shared<http::Pool>();
    }
    auto transfer = std::make_shared<http::Transfer>(pool);
    CO_TRY(co_await transfer->send(std::move(request), settings_));
    co_return HttpResponse(std::move(transfer));
}

Task<Result<HttpResponse>> HttpClient::request(HttpRequest request) {
    logger.debug("Requesting {}", request.url);
    while (true) {
        auto response = CO_TRY(co_await request_stream(request));
        if (response.status() / 100 == 2) {
            co_return response;
        }
        const auto wait = response.status() == 429 ? get_retry_after(response.headers()) : std::nullopt;
        if (!wait) {
            co_return fail(status_error(response.status()));
        }
        logger.warn("Rate limited by service, retrying in {} seconds...", wait->count() / 1000);
        co_await base::sleep_for(*wait);
    }
}

Task<Result<base::Bytes>> HttpClient::request_body(HttpRequest request) {
    const std::size_t limit = request.answer_limit;
    auto response = CO_TRY(co_await this->request(std::move(request)));
    co_return co_await response.read_all(limit);
}

std::optional<std::chrono::milliseconds> HttpClient::get_retry_after(const HttpHeaders& headers) {
    const auto wait = requested_wait(headers);
    if (wait && (*wait < 0 || *wait > longest_retry_wait.count())) {
        logger.debug("Waiting {} seconds would exceed {} second limit", *wait / 1000,
                     longest_retry_wait.count() / 1000);
        return std::nullopt;
    }
    return std::optional<std::chrono::milliseconds>(wait);
}

Error HttpClient::status_error(int status) {
    namespace beast = boost::beast::http;
    const auto known = beast::int_to_status(static_cast<unsigned>(status));
    const std::string reason =
        known == beast::status::unknown ? "<unknown status code>" : beast::obsolete_reason(known);
    return {kind_of(status), fmt::format("Response status code: {} {}", status, reason)};
}

} // namespace castora_core
