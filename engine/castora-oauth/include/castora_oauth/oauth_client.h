#pragma once

#include "base/async/runtime.h"
#include "castora_core/service_settings.h"
#include "castora_oauth/oauth_error.h"

namespace castora_oauth {

/// Secret: it has no text form for logs.
struct OAuthToken {
    std::string access_token;
    /// Empty when none was granted.
    std::string refresh_token;
    base::Instant expires_at;
    std::string token_type;
    std::vector<std::string> scopes;
};

class OAuthClient;

/// `OAuthClientBuilder{.client_id = id, .redirect_uri = uri, .scopes = {"streaming"}, .service = service}.build()`
struct OAuthClientBuilder {
    std::string client_id;
    /// With the scheme "http" and a port other than 80 we listen there. Any other has to be pasted on standard input.
    std::string redirect_uri;
    std::vector<std::string> scopes;
    castora_core::ServiceSettings service;
    /// What the browser is shown after the redirect.
    std::string message = "Go back to your terminal :)";
    /// The address is printed on standard output in any case. A redirect that has to be pasted opens no browser,
    /// since the sign-in page's address would be on its command line for every user to read.
    bool launch_browser = true;

    OAuthResult<OAuthClient> build() const;
};

/// Signs the user in through the browser: the OAuth 2.0 authorization-code grant with PKCE.
class OAuthClient {
public:
    /// Waits for the user as long as the service settings' `sign_in_limit`. Cancelling frees the port. The client must
    /// outlive the task.
    base::Task<OAuthResult<OAuthToken>> get_access_token() const;

    /// Reads the token endpoint's answer.
    base::Result<OAuthToken> build_token(std::string_view reply) const;

private:
    friend struct OAuthClientBuilder;
    explicit OAuthClient(OAuthClientBuilder settings) : settings_(std::move(settings)) {}

    base::Task<OAuthResult<std::string>> authorize(std::string verifier) const;
    base::Task<base::Result<OAuthToken>> exchange(std::string code, std::string verifier) const;

    OAuthClientBuilder settings_;
};

} // namespace castora_oauth
