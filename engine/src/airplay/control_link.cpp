/*
 * Carries requests to one receiver, one exchange at a time, under a mutex held from sending to
 * reply. The URL and headers that fill in a bare request are drawn at random once, so they stay
 * the same for the life of the link.
 */
#include "airplay/control_link.h"

#include "airplay/plist.h"
#include "base/crypto.h"

namespace corvane::airplay {
namespace {

std::uint32_t random_odd_number() {
    // Setting the lowest bit makes the number odd, and so never zero: 6 becomes 7, and 7 stays.
    return base::random_integer<std::uint32_t>() | 1;
}

} // namespace

ControlLink::ControlLink(Channel channel, std::string_view local_address)
    : session_url_(fmt::format("rtsp://{}/{}", local_address, random_odd_number())),
      identity_{{"DACP-ID", fmt::format("{:016X}", base::random_integer<std::uint64_t>())},
                {"Active-Remote", std::to_string(random_odd_number())}},
      channel_(std::move(channel)) {}

Result<Response, RtspError> ControlLink::request(Request request) {
    const std::scoped_lock lock(mutex_);
    if (torn_down_) {
        return fail(RtspError::closed());
    }
    return channel_.request(addressed(std::move(request)));
}

std::optional<std::uint64_t> ControlLink::status_flags() {
    const auto reply = request({"GET", "/info"});
    if (!reply) {
        return std::nullopt;
    }
    return plist::parse(reply->body).value_or(plist::Opaque())["statusFlags"].integer<std::uint64_t>();
}

void ControlLink::tear_down(Duration limit) {
    const std::unique_lock lock(mutex_, limit);
    // The exchange comes first so that the link counts as torn down even when the lock was not had
    // in time.
    if (!torn_down_.exchange(true) && lock) {
        channel_.set_limit(limit);
        std::ignore = channel_.request(addressed({"TEARDOWN"}));
    }
}

Request ControlLink::addressed(Request request) const {
    if (request.uri.empty()) {
        request.uri = session_url_;
    }
    if (request.headers.empty()) {
        request.headers = identity_;
    }
    return request;
}

} // namespace corvane::airplay
