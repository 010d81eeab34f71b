#include "spotify/session_error.h"

#include "base/text.h"

#include <algorithm>

namespace corvane::spotify {

std::string classify_session_error(const base::Error& error) {
    const std::string text = base::to_lower(error.to_string());
    const auto mentions = [&](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) { return text.contains(word); });
    };
    // These come as a refused login, but only say that the service is busy. The last is how login5's TIMEOUT and
    // TOO_MANY_ATTEMPTS end, once it has given them on every try.
    const bool passing =
        mentions({"try another access point", "denied: try_again_later", "couldn't successfully authenticate after"});

    if (mentions({"premium"})) {
        return std::string(session_error::premium_required);
    }
    if (mentions({"credential", "auth", "login"}) && !passing) {
        return std::string(session_error::authentication_failed);
    }
    if (mentions({"dns", "connect", "network"})) {
        return std::string(session_error::network_unavailable);
    }
    return std::string(session_error::session_failed);
}

std::chrono::seconds reconnect_delay(std::uint32_t attempt) {
    return std::chrono::seconds(attempt <= 1 ? 0 : std::min(1 << std::min(attempt - 1, 5U), 30));
}

} // namespace corvane::spotify
