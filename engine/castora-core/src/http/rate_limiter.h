#pragma once

#include "base/async/runtime.h"
#include "base/result.h"

#include <map>
#include <string>

namespace castora_core::http {

/// Keeps a failing service from being hammered: each domain gets a burst of 300 requests, then ten a second (GCRA).
class RateLimiter {
public:
    /// Takes one request from the quota of the host's last two labels.
    base::Result<> take(std::string_view host, base::Instant now);

private:
    /// When each domain's quota will be whole again.
    std::map<std::string, base::Instant> full_at_;
};

} // namespace castora_core::http
