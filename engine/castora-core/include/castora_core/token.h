#pragma once

#include "base/async/runtime.h"

#include <string>
#include <vector>

namespace castora_core {

/// Secret: it has no text form for logs.
struct Token {
    std::string access_token;
    std::chrono::seconds expires_in{};
    std::string token_type;
    std::vector<std::string> scopes;
    std::chrono::system_clock::time_point timestamp;

    /// True from a little before the real end, so that a request does not set out with a dying token.
    bool is_expired(std::chrono::system_clock::time_point now = base::wall_now()) const {
        constexpr std::chrono::seconds margin{10};
        return timestamp + std::max(expires_in, margin) - margin < now;
    }
};

} // namespace castora_core
