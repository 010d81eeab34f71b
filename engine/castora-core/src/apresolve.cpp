#include "castora_core/apresolve.h"

#include "base/json.h"
#include "base/log.h"
#include "castora_core/http_client.h"

namespace castora_core {
namespace {

using base::Task;

constexpr base::Logger logger{"castora_core::apresolve"};
constexpr std::array<std::string_view, 3> endpoint_names{"accesspoint", "dealer", "spclient"};

/// Proxies seldom tunnel to any other port.
constexpr std::uint16_t proxied_port = 443;

Task<Result<ApResolveData>> try_apresolve(const Session& session) {
    const auto url =
        fmt::format("https://{}/?type=accesspoint&type=dealer&type=spclient", session.config().service.resolve_host);
    const auto body = CO_TRY(co_await session.http_client().request_body({.url = url}));
    co_return AccessPoints::parse_reply(base::as_text(body));
}

Task<AccessPoints> apresolve(const Session& session) {
    const auto& config = session.config();
    const auto reply = co_await try_apresolve(session);
    AccessPoints resolved;
    if (reply) {
        resolved.append(*reply, config);
    }
    if (resolved.is_any_empty()) {
        logger.warn("Failed to resolve all access points, using fallbacks");
        if (!reply) {
            logger.warn("Resolve access points error: {}", reply.error());
        }
        const auto& service = config.service;
        resolved.append({{{service.fallback_access_point}, {service.fallback_dealer}, {service.fallback_spclient}}},
                        config);
    }
    co_return resolved;
}

} // namespace

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto digits = text.substr(colon + 1);
    const auto port = base::parse_integer<std::uint16_t>(digits.substr(digits.starts_with('+')));
    return port ? std::optional(SocketAddress{std::string(text.substr(0, colon)), *port}) : std::nullopt;
}

std::string SocketAddress::to_string() const {
    return fmt::format("{}:{}", host, port);
}

Result<ApResolveData> AccessPoints::parse_reply(std::string_view json) {
    const auto reply = TRY(base::parse_json(json));
    ApResolveData entries;
    const bool positional = reply.is_array() && reply.size() == entries.size();
    for (std::size_t kind = 0; kind < entries.size(); ++kind) {
        const auto* list = positional ? &reply[kind] : base::find_member(reply, endpoint_names[kind]);
        if (!list) {
            return fail(Error::failed_precondition(fmt::format("missing field `{}`", endpoint_names[kind])));
        }
        if (!list->is_array() || !std::ranges::all_of(*list, &base::Json::is_string)) {
            return fail(Error::failed_precondition(fmt::format("invalid value for field `{}`", endpoint_names[kind])));
        }
        list->get_to(entries[kind]);
    }
    return entries;
}

void AccessPoints::append(const ApResolveData& entries, const SessionConfig& config) {
    const bool filtered = config.access_point_port || config.proxy;
    const auto allowed_port = config.access_point_port.value_or(proxied_port);
    for (std::size_t kind = 0; kind < entries.size(); ++kind) {
        for (const auto& entry : entries[kind]) {
            if (auto address = SocketAddress::parse(entry); address && (!filtered || address->port == allowed_port)) {
                queues_[kind].push_back(std::move(*address));
            }
        }
    }
}

bool AccessPoints::is_any_empty() const {
    return std::ranges::any_of(queues_, [](const auto& queue) { return queue.empty(); });
}

Result<SocketAddress> AccessPoints::take(Endpoint endpoint) {
    const auto kind = std::to_underlying(endpoint);
    if (queues_[kind].empty()) {
        return fail(Error::unavailable(fmt::format("No access point available for endpoint {}", endpoint_names[kind])));
    }
    auto address = std::move(queues_[kind].front());
    queues_[kind].pop_front();
    return address;
}

Task<Result<SocketAddress>> ApResolver::resolve(Endpoint endpoint) {
    const Session owner = session();
    if (access_points_.is_any_empty()) {
        access_points_ = co_await apresolve(owner);
    }
    co_return access_points_.take(endpoint);
}

} // namespace castora_core
