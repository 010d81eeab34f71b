#include "castora_core/login5.h"

#include "base/async/blocking.h"
#include "base/log.h"
#include "castora_core/session.h"
#include "castora_core/spclient.h"
#include "castora_core/util.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/enums.h"
#include "castora_protocol/login5.pb.h"

namespace castora_core {
namespace {

using namespace castora_protocol::login5;
using namespace std::chrono_literals;
using base::Task;

constexpr base::Logger logger{"castora_core::login5"};

constexpr int max_tries = 3;
constexpr auto busy_pause = 3s;
constexpr auto default_lifetime = 3600s;

LoginRequest stored_credential_login(const Session& session) {
    LoginRequest login;
    login.mutable_client_info()->set_client_id(session.client_id());
    login.mutable_client_info()->set_device_id(session.device_id());
    login.mutable_stored_credential()->set_username(session.username());
    login.mutable_stored_credential()->set_data(std::string(base::as_text(session.auth_data())));
    return login;
}

Task<Result<LoginResponse>> request(const Session& session, const LoginRequest& login) {
    const auto client_token = CO_TRY(co_await session.spclient().client_token());
    auto body = CO_TRY(castora_protocol::write_to_bytes(login));
    const auto answer = CO_TRY(co_await session.http_client().request_body({
        .method = "POST",
        .url = fmt::format("https://{}/v3/login", session.config().service.login5_host),
        .headers = {{"accept", "application/x-protobuf"}, {"client-token", client_token}},
        .body = std::move(body),
    }));
    co_return castora_protocol::parse_from_bytes<LoginResponse>(answer);
}

Task<Result<>> handle_challenges(LoginRequest& login, const LoginResponse& answer) {
    const auto& login_context = answer.field_5();
    logger.debug("Received {} challenges, solving...", answer.challenges().challenges_size());
    for (const Challenge& challenge : answer.challenges().challenges()) {
        if (challenge.has_code()) {
            co_return fail(Error::unimplemented("Code challenge is not supported"));
        }
        if (!challenge.has_hashcash()) {
            logger.debug("Challenge was empty, skipping...");
            continue;
        }
        auto solve = [login_context, puzzle = challenge.hashcash()] {
            return solve_hash_cash(base::as_bytes(login_context), base::as_bytes(puzzle.prefix()), puzzle.length());
        };
        const auto solved = CO_TRY(co_await base::run_blocking(std::move(solve)));
        auto& solution = *login.mutable_challenge_solutions()->add_solutions()->mutable_hashcash();
        solution.set_suffix(std::string(base::as_text(solved.suffix)));
        auto& duration = *solution.mutable_duration();
        duration.set_seconds(solved.elapsed / 1s);
        duration.set_nanos(static_cast<std::int32_t>(solved.elapsed % 1s / 1ns));
        logger.debug("Solving hashcash took {}s {}ns", duration.seconds(), duration.nanos());
    }
    login.set_field_2(login_context);
    co_return {};
}

Result<Token> token_from_login(const LoginOk& ok) {
    if (ok.access_token().empty()) {
        return fail(Error::failed_precondition("The service granted an empty access token"));
    }
    const std::chrono::seconds lifetime(ok.access_token_expires_in());
    return Token{ok.access_token(), lifetime < 0s ? default_lifetime : lifetime, "Bearer", {}, base::wall_now()};
}

Task<Result<Token>> log_in(const Session& session) {
    auto login = stored_credential_login(session);
    for (int tries = 0; tries < max_tries; ++tries) {
        const auto answer = CO_TRY(co_await request(session, login));
        if (answer.has_ok()) {
            co_return token_from_login(answer.ok());
        }
        if (answer.has_error()) {
            const auto code = castora_protocol::enum_or_default<LoginError>(answer.error());
            if (code != TIMEOUT && code != TOO_MANY_ATTEMPTS) {
                co_return fail(Error::failed_precondition("Login request was denied: " + LoginError_Name(code)));
            }
            co_await base::sleep_for(busy_pause);
        } else if (answer.has_challenges()) {
            CO_TRY(co_await handle_challenges(login, answer));
        }
    }
    co_return fail(
        Error::failed_precondition(fmt::format("Couldn't successfully authenticate after {} times", max_tries)));
}

} // namespace

Login5Manager::Login5Manager(SessionWeak session) : Component(std::move(session), "Login5Manager") {}

Task<Result<Token>> Login5Manager::auth_token() {
    const Session owner = session();
    if (owner.auth_data().empty()) {
        co_return fail(Error::unavailable("Tried to acquire token without stored credentials"));
    }
    if (!token_ || token_->is_expired()) {
        token_ = CO_TRY(co_await log_in(owner));
        logger.trace("Got auth token: <redacted>");
    }
    co_return *token_;
}

} // namespace castora_core
