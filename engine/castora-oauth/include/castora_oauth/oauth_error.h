#pragma once

#include "base/result.h"

namespace castora_oauth {

struct OAuthError {
    enum class Kind {
        ReturnedUrlInvalid,
        /// The redirect does not belong to this sign-in: its path or its state is wrong.
        ForeignRedirect,
        /// The user declined.
        CodeMissing,
        StdinReadFailed,
        ListenerBindFailed,
        ResponseWriteFailed,
        EndpointUrlInvalid,
        RedirectUriInvalid,
        ExchangeFailed,
        /// Nobody finished the sign-in.
        TimedOut,
    };

    Kind kind;
    /// For the log. It never holds a code or a token.
    std::string detail;

    std::string to_string() const { return detail; }
};

template <class T>
using OAuthResult = base::Result<T, OAuthError>;

} // namespace castora_oauth
