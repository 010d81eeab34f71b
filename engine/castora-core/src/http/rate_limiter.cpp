#include "http/rate_limiter.h"

#include "base/text.h"

namespace castora_core::http {
namespace {

constexpr std::chrono::milliseconds interval{100};
constexpr int burst = 300;

std::string domain_key(std::string_view host) {
    const auto labels = base::split(host, '.');
    return labels.size() < 2 ? std::string(host) : fmt::format("{}{}", labels[labels.size() - 2], labels.back());
}

} // namespace

base::Result<> RateLimiter::take(std::string_view host, base::Instant now) {
    auto& full_at = full_at_.try_emplace(domain_key(host), now).first->second;
    if (const auto wait = full_at - now - (burst - 1) * interval; wait > base::Duration::zero()) {
        return base::fail(base::Error::resource_exhausted(
            fmt::format("rate limited for at least another {} seconds", wait / std::chrono::seconds(1))));
    }
    full_at = std::max(full_at, now) + interval;
    return {};
}

} // namespace castora_core::http
