#include "castora_core/spclient.h"

#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "castora_core/apresolve.h"
#include "castora_core/login5.h"
#include "castora_core/util.h"
#include "castora_protocol/codec.h"
#include "client_token.h"

namespace castora_core {
namespace {

using base::Task;

constexpr base::Logger logger{"castora_core::spclient"};

constexpr int max_tries = 10;
constexpr int tries_per_accesspoint = 3;

std::string with_query(std::string url, SpClientOptions options, std::string_view country) {
    if (options.add_product_and_country && !url.contains("product=0")) {
        url += fmt::format("{}product=0&country={}", get_next_query_separator(url), base::percent_encoded(country));
    }
    if (options.add_salt && !url.contains("salt=")) {
        url += fmt::format("{}salt={}", get_next_query_separator(url), base::random_integer<std::uint32_t>());
    }
    return url;
}

bool worth_retrying(const Error& error) {
    return error.kind == ErrorKind::Unavailable || error.kind == ErrorKind::DeadlineExceeded;
}

SpClient::Body failed(Error error) {
    co_return fail(std::move(error));
}

} // namespace

SpClient::SpClient(SessionWeak session) : Component(std::move(session), "SpClient") {}

Task<Result<std::string>> SpClient::client_token() {
    const Session owner = session();
    if (!client_token_ || client_token_->is_expired()) {
        logger.debug("Client token unavailable or expired, requesting new token.");
        client_token_ = CO_TRY(co_await request_client_token(owner));
    }
    co_return client_token_->access_token;
}

SpClient::Body SpClient::request_with_options(HttpRequest request, SpClientOptions options) {
    const Session owner = session();
    request.headers.set("content-length", std::to_string(request.body.size()));
    for (int tries = 1;; ++tries) {
        const auto accesspoint = CO_TRY(co_await get_accesspoint());
        HttpRequest attempt = request;
        CO_TRY(co_await authorize(attempt.headers));
        attempt.url = with_query(fmt::format("https://{}{}", accesspoint, request.url), options, owner.country());

        auto answer = co_await owner.http_client().request_body(std::move(attempt));
        if (answer || tries == max_tries || !worth_retrying(answer.error())) {
            co_return answer;
        }
        if (tries % tries_per_accesspoint == 0) {
            accesspoint_.reset();
        }
        logger.debug("Error was: {}", answer.error());
    }
}

SpClient::Body SpClient::request_with_protobuf(HttpRequest request, const google::protobuf::Message& message,
                                               SpClientOptions options) {
    auto body = castora_protocol::write_to_bytes(message);
    if (!body) {
        return failed(body.error());
    }
    request.headers.set("content-type", "application/x-protobuf");
    request.body = std::move(*body);
    return request_with_options(std::move(request), options);
}

Task<Result<>> SpClient::authorize(HttpHeaders& headers) {
    const auto token = CO_TRY(co_await session().login5().auth_token());
    headers.set("authorization", fmt::format("{} {}", token.token_type, token.access_token));
    if (const auto client = co_await client_token()) {
        headers.set("client-token", *client);
    } else {
        logger.warn("Unable to get client token: {} Trying to continue without...", client.error());
    }
    co_return {};
}

Task<Result<std::string>> SpClient::get_accesspoint() {
    if (!accesspoint_) {
        accesspoint_ = CO_TRY(co_await session().apresolver().resolve(Endpoint::SpClient)).to_string();
        logger.info("Resolved \"{}\" as spclient access point", *accesspoint_);
    }
    co_return *accesspoint_;
}

} // namespace castora_core
