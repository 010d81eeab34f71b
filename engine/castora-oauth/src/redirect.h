#pragma once

#include "castora_core/apresolve.h"
#include "castora_oauth/oauth_error.h"

namespace castora_oauth {

/// What the redirect of one sign-in looks like.
struct ExpectedRedirect {
    std::string uri;
    std::string state;

    /// The authorization code in the URL that the browser was sent to.
    OAuthResult<std::string> get_code(std::string_view url) const;
};

/// Where to listen for that redirect URI, unless it is one that we cannot serve.
std::optional<castora_core::SocketAddress> get_socket_address(std::string_view redirect_uri);

/// The same scheme, host and port with another path, and with no query.
std::string with_path(std::string_view uri, std::string_view path);

bool is_absolute_url(std::string_view text);

/// As a query or a request body.
std::string form_encoded(const std::vector<std::pair<std::string_view, std::string>>& fields);

} // namespace castora_oauth
