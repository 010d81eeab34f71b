#include "client_token.h"

#include "base/async/blocking.h"
#include "base/encoding.h"
#include "base/log.h"
#include "castora_core/http_client.h"
#include "castora_core/util.h"
#include "castora_core/version.h"
#include "castora_protocol/clienttoken_http.pb.h"
#include "castora_protocol/codec.h"

#include <fmt/ranges.h>

namespace castora_core {
namespace {

using namespace castora_protocol::clienttoken_http;
using namespace std::chrono_literals;
using base::Bytes;
using base::Task;

constexpr base::Logger logger{"castora_core::spclient"};

constexpr int max_tries = 3;
constexpr auto default_lifetime = 7200s;

auto failure(std::string text) {
    return fail(Error::failed_precondition(std::move(text)));
}

ClientTokenRequest client_description(const Session& session) {
    ClientTokenRequest request;
    request.set_request_type(REQUEST_CLIENT_DATA);
    auto& client = *request.mutable_client_data();
    client.set_client_version(std::string(version::spotify_semantic_version));
    client.set_client_id(session.client_id());
    auto& device = *client.mutable_connectivity_sdk_data();
    device.set_device_id(session.device_id());
    auto& mac = *device.mutable_platform_specific_data()->mutable_desktop_macos();
    mac.set_os_version(os_version());
    mac.set_hardware_model("iMac21,1");
    mac.set_architecture("aarch64");
    return request;
}

ClientTokenRequest challenge_answer(const std::string& state, base::ByteView suffix) {
    ClientTokenRequest request;
    request.set_request_type(REQUEST_CHALLENGE_ANSWERS);
    request.mutable_challenge_answers()->set_state(state);
    auto& answer = *request.mutable_challenge_answers()->add_answers();
    answer.set_challenge_type(CHALLENGE_HASH_CASH);
    answer.mutable_hash_cash()->set_suffix(fmt::format("{:02X}", fmt::join(suffix, "")));
    return request;
}

Task<Result<Bytes>> client_token_request(const Session& session, ClientTokenRequest request) {
    auto body = CO_TRY(castora_protocol::write_to_bytes(request));
    co_return co_await session.http_client().request_body({
        .method = "POST",
        .url = fmt::format("https://{}/v1/clienttoken", session.config().service.client_token_host),
        .headers = {{"accept", "application/x-protobuf"}},
        .body = std::move(body),
    });
}

/// The service's next answer, or nothing when this challenge was missed and another may be tried.
Task<Result<std::optional<Bytes>>> meet_challenge(const Session& session, const ChallengesResponse& challenges,
                                                  int count) {
    logger.debug("Received a hash cash challenge, solving...");
    if (challenges.challenges().empty()) {
        co_return failure("No challenges found");
    }
    const auto& parameters = challenges.challenges(0).hash_cash_parameters();
    const auto prefix = base::from_hex(parameters.prefix());
    if (!prefix) {
        co_return failure("Unable to decode hash cash challenge: " + prefix.error().message);
    }
    const auto solved = co_await base::run_blocking(
        [prefix, length = parameters.length()] { return solve_hash_cash({}, *prefix, length); });
    if (!solved) {
        logger.trace("Unable to solve hash cash challenge {}/{}: {}", count, max_tries, solved.error());
        co_return std::nullopt;
    }
    logger.trace("Answering hash cash challenge");
    auto answer = co_await client_token_request(session, challenge_answer(challenges.state(), solved->suffix));
    if (!answer) {
        logger.trace("Answer not accepted {}/{}: {}", count, max_tries, answer.error());
        co_return std::nullopt;
    }
    co_return std::move(*answer);
}

Result<Token> token_from_grant(const GrantedTokenResponse& grant) {
    logger.debug("Received a granted token");
    if (grant.token().empty()) {
        return failure("The service granted an empty client token");
    }
    logger.trace("Got client token: {}", castora_protocol::debug_text(grant));
    const std::chrono::seconds lifetime(grant.refresh_after_seconds());
    Token token{grant.token(), lifetime < 0s ? default_lifetime : lifetime, "client-token", {}, base::wall_now()};
    for (const TokenDomain& domain : grant.domains()) {
        token.scopes.push_back(domain.domain());
    }
    return token;
}

} // namespace

Task<Result<Token>> request_client_token(Session session) {
    std::optional<Bytes> body;
    // The answer to the last challenge is still read: it may be the grant.
    for (int count = 1; count <= max_tries || body; ++count) {
        if (!body) {
            body = CO_TRY(co_await client_token_request(session, client_description(session)));
        }
        const auto answer = CO_TRY(castora_protocol::parse_from_bytes<ClientTokenResponse>(*body));
        if (answer.response_type() == RESPONSE_GRANTED_TOKEN_RESPONSE) {
            co_return token_from_grant(answer.granted_token());
        }
        if (answer.response_type() == RESPONSE_UNKNOWN) {
            co_return fail(Error::unimplemented("Unknown client token response type: RESPONSE_UNKNOWN"));
        }
        if (answer.response_type() != RESPONSE_CHALLENGES_RESPONSE) {
            co_return failure("No client token response type");
        }
        if (count > max_tries) {
            break;
        }
        body = CO_TRY(co_await meet_challenge(session, answer.challenges(), count));
    }
    co_return failure(fmt::format("Unable to solve any of {} hash cash challenges", max_tries));
}

} // namespace castora_core
