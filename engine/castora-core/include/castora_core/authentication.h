#pragma once

#include "base/bytes.h"
#include "castora_core/error.h"

#include <optional>

namespace castora_core {

/// Numbered as on the wire and in the stored file.
enum class AuthenticationType {
    UserPass,
    StoredSpotifyCredentials,
    StoredFacebookCredentials,
    SpotifyToken,
    FacebookToken,
};

/// What an access point logs us in with. Secret: it has no text form for logs.
struct Credentials {
    std::optional<std::string> username;
    AuthenticationType auth_type = AuthenticationType::UserPass;
    base::Bytes auth_data;

    static Credentials with_access_token(std::string_view token);

    /// The form of "credentials.json".
    static Result<Credentials> from_json(std::string_view text);
    std::string to_json() const;

    bool operator==(const Credentials&) const = default;
};

} // namespace castora_core
