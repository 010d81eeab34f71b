#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace larkmoor {

/// A service as the local network announces it.
struct Advertisement {
    QString name;
    QMap<QString, QString> txt;

    bool operator==(const Advertisement&) const = default;
};

/// How an attempt to connect to a service ended.
struct ResolveOutcome {
    enum class Kind { resolved, localNetworkDenied, unreachable, otherPort };

    Kind kind = Kind::unreachable;
    /// The IPv4 address that answered, when `resolved`.
    QString host;
    /// When `otherPort`: the port that the service announces, where nothing was dialled.
    std::uint16_t announcedPort = 0;
};

/// DNS-SD on the local network. Used on the event loop, where every handler runs too. Problems are logged.
class ServiceDiscovery {
public:
    /// Work in progress: destroying it, even from within its handler, ends the work and all calls of that handler.
    class Activity {
    public:
        virtual ~Activity() = default;
    };

    using ResultsHandler = std::function<void(const std::vector<Advertisement>&)>;
    using OutcomeHandler = std::function<void(const ResolveOutcome&)>;

    virtual ~ServiceDiscovery() = default;

    /// Reports all services of `type`, each name once, whenever they or their TXT records change.
    virtual std::unique_ptr<Activity> browse(const QString& type, ResultsHandler handler) = 0;
    /// Opens TCP connections to `port` at the IPv4 addresses of a service in turn, until one is accepted, and closes
    /// it unused. A service that announces another port and is refused on this one is `otherPort`. Reports at most
    /// once, never from within this call, and sets no time limit.
    virtual std::unique_ptr<Activity> probe(const QString& type, const QString& name, std::uint16_t port,
                                            OutcomeHandler handler) = 0;
};

} // namespace larkmoor
