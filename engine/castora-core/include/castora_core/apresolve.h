#pragma once

#include "castora_core/component.h"

#include <deque>

namespace castora_core {

enum class Endpoint { AccessPoint, Dealer, SpClient };

struct SocketAddress {
    std::string host;
    std::uint16_t port;

    /// Splits "host:port" at its last colon.
    static std::optional<SocketAddress> parse(std::string_view text);
    std::string to_string() const;

    bool operator==(const SocketAddress&) const = default;
};

/// "host:port" texts, indexed by `Endpoint`.
using ApResolveData = std::array<std::vector<std::string>, 3>;

/// The servers of each kind that are still to be tried.
class AccessPoints {
public:
    /// Reads the resolve service's answer.
    static Result<ApResolveData> parse_reply(std::string_view json);

    /// Appends the well-formed entries whose port the configuration allows.
    void append(const ApResolveData& entries, const SessionConfig& config);
    bool is_any_empty() const;
    Result<SocketAddress> take(Endpoint endpoint);

private:
    std::array<std::deque<SocketAddress>, 3> queues_;
};

class ApResolver : public Component {
public:
    explicit ApResolver(SessionWeak session) : Component(std::move(session), "ApResolver") {}

    /// The next server of that kind; none is handed out twice. When any kind has run out the service
    /// is asked again, and when that fails the fallbacks stand in.
    base::Task<Result<SocketAddress>> resolve(Endpoint endpoint);

private:
    AccessPoints access_points_;
};

} // namespace castora_core
