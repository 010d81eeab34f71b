#include "castora_oauth/oauth_client.h"

#include "base/async/blocking.h"
#include "base/async/select.h"
#include "base/crypto.h"
#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"
#include "castora_core/http_client.h"
#include "platform/url_opener.h"
#include "redirect_listener.h"

#include <iostream>

namespace castora_oauth {
namespace {

using base::Task;
using Kind = OAuthError::Kind;

constexpr base::Logger logger{"castora_oauth"};
constexpr std::uint32_t default_lifetime_seconds = 3600;

std::string endpoint(const OAuthClientBuilder& settings, std::string_view path) {
    return fmt::format("https://{}{}", settings.service.accounts_host, path);
}

std::string sign_in_page(const OAuthClientBuilder& settings, const std::string& state, std::string_view verifier) {
    std::vector<std::pair<std::string_view, std::string>> query{
        {"response_type", "code"},
        {"client_id", settings.client_id},
        {"state", state},
        {"code_challenge", base::to_base64_url(base::sha256({base::as_bytes(verifier)}))},
        {"code_challenge_method", "S256"},
        {"redirect_uri", settings.redirect_uri},
    };
    if (!settings.scopes.empty()) {
        query.emplace_back("scope", fmt::to_string(fmt::join(settings.scopes, " ")));
    }
    return endpoint(settings, "/authorize?") + form_encoded(query);
}

/// Every user can read the browser's command line, so it must be handed only an address that tells nothing.
void open_browser(const OAuthClientBuilder& settings, const std::string& address) {
    if (!settings.launch_browser) {
        return;
    }
    if (const auto opened = platform::open_url(address); !opened) {
        logger.warn("Could not open the browser: {}", opened.error().message);
    }
}

void print_address(const std::string& address) {
    std::cout << "Browse to: " << address << '\n' << std::flush;
}

/// Where the redirect arrives, unless the user has to paste it.
Task<std::optional<boost::asio::ip::tcp::endpoint>> listening_address(std::string_view redirect_uri) {
    const auto address = get_socket_address(redirect_uri);
    if (!address) {
        co_return std::nullopt;
    }
    const auto found = co_await castora_core::socket::look_up(address->host, address->port);
    co_return found && !found->empty() ? std::optional(found->back()) : std::nullopt;
}

Task<OAuthResult<std::string>> get_authcode_stdin(const ExpectedRedirect& expected) {
    std::cout << "Provide redirect URL\n" << std::flush;
    const auto pasted = co_await base::run_blocking([] {
        std::string line;
        return std::getline(std::cin, line) ? std::optional(line) : std::nullopt;
    });
    if (!pasted) {
        co_return base::fail(OAuthError{Kind::StdinReadFailed, "cannot read the redirect URL"});
    }
    co_return expected.get_code(base::trim(*pasted));
}

} // namespace

OAuthResult<OAuthClient> OAuthClientBuilder::build() const {
    if (!is_absolute_url(endpoint(*this, "/"))) {
        return base::fail(OAuthError{Kind::EndpointUrlInvalid, "invalid accounts host " + service.accounts_host});
    }
    if (!is_absolute_url(redirect_uri)) {
        return base::fail(OAuthError{Kind::RedirectUriInvalid, "invalid redirect URI " + redirect_uri});
    }
    return OAuthClient(*this);
}

Task<OAuthResult<OAuthToken>> OAuthClient::get_access_token() const {
    const auto verifier = base::to_base64_url(base::random_bytes<32>());
    auto authorized = co_await base::timeout(settings_.service.sign_in_limit, authorize(verifier));
    if (!authorized) {
        co_return base::fail(OAuthError{Kind::TimedOut, "the sign-in was not finished in time"});
    }
    auto code = CO_TRY(std::move(*authorized));
    logger.trace("Exchange [redacted] for access token");
    auto token = co_await exchange(std::move(code), verifier);
    if (!token) {
        co_return base::fail(OAuthError{Kind::ExchangeFailed, "the code was not exchanged: " + token.error().message});
    }
    logger.trace("Obtained new access token: [redacted]");
    co_return std::move(*token);
}

Task<OAuthResult<std::string>> OAuthClient::authorize(std::string verifier) const {
    const ExpectedRedirect expected{settings_.redirect_uri, base::to_base64_url(base::random_bytes<16>())};
    const auto address = co_await listening_address(settings_.redirect_uri);
    if (!address) {
        // With no listener to lead the browser on, the sign-in page is only printed.
        print_address(sign_in_page(settings_, expected.state, verifier));
        co_return co_await get_authcode_stdin(expected);
    }
    // The port first: a browser that is signed in comes back at once, and must not hand the code to whoever has it.
    auto listener = CO_TRY(bind_listener(*address));
    Entrance entrance{"/" + base::to_base64_url(base::random_bytes<16>()),
                      sign_in_page(settings_, expected.state, verifier)};
    const auto entrance_address = with_path(settings_.redirect_uri, entrance.path);
    open_browser(settings_, entrance_address);
    print_address(entrance_address);
    co_return co_await get_authcode_listener(std::move(listener), expected, std::move(entrance), settings_.message);
}

Task<base::Result<OAuthToken>> OAuthClient::exchange(std::string code, std::string verifier) const {
    const auto form = form_encoded({{"grant_type", "authorization_code"},
                                    {"code", std::move(code)},
                                    {"code_verifier", std::move(verifier)},
                                    {"client_id", settings_.client_id},
                                    {"redirect_uri", settings_.redirect_uri}});
    castora_core::HttpClient client({.system_proxy = true, .ca_file = settings_.service.ca_file});
    auto response = CO_TRY(co_await client.request_stream({
        .method = "POST",
        .url = endpoint(settings_, "/api/token"),
        .headers = {{"accept", "application/json"}, {"content-type", "application/x-www-form-urlencoded"}},
        .body = base::to_bytes(base::as_bytes(form)),
    }));
    if (response.status() != 200) {
        co_return base::fail(castora_core::HttpClient::status_error(response.status()));
    }
    const auto reply = CO_TRY(co_await response.read_all(castora_core::default_answer_limit));
    co_return build_token(base::as_text(reply));
}

base::Result<OAuthToken> OAuthClient::build_token(std::string_view reply) const {
    const auto json = TRY(base::parse_json(reply));
    OAuthToken token;
    token.access_token = TRY(base::required_member<std::string>(json, "access_token"));
    token.refresh_token = TRY(base::optional_member<std::string>(json, "refresh_token")).value_or("");
    const auto lifetime = TRY(base::optional_member<std::uint32_t>(json, "expires_in"));
    token.expires_at = base::now() + std::chrono::seconds(lifetime.value_or(default_lifetime_seconds));
    const auto type = TRY(base::required_member<std::string>(json, "token_type"));
    token.token_type = base::equals_ignoring_case(type, "bearer") ? "Bearer" : type;
    token.scopes = settings_.scopes;
    if (const auto granted = TRY(base::optional_member<std::string>(json, "scope"))) {
        const auto names = base::split(*granted, ' ');
        token.scopes.assign(names.begin(), names.end());
    }
    return token;
}

} // namespace castora_oauth
