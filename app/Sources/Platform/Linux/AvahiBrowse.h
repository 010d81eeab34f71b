#pragma once

#include "Platform/ServiceDiscovery.h"

#include <QTimer>

#include <avahi-client/lookup.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace larkmoor {

/// Turns Avahi's reports, one for each interface and protocol and without TXT records, into lists of services.
class AvahiBrowse final : public ServiceDiscovery::Activity {
public:
    AvahiBrowse(std::string type, ServiceDiscovery::ResultsHandler handler);
    ~AvahiBrowse() override;

private:
    using SightingKey = std::tuple<std::string, AvahiIfIndex, AvahiProtocol>;

    /// A service as seen on one interface over one protocol.
    struct Sighting {
        /// Kept running, because it alone tells of a changed TXT record.
        AvahiServiceResolver* resolver = nullptr;
        /// None until the resolver has answered or given up.
        std::optional<QMap<QString, QString>> txt;
        /// Of two sightings that disagree, the one with the higher revision is right.
        std::uint64_t revision = 0;
    };

    void connect();
    void clientChanged(AvahiClient* client, AvahiClientState state);
    void fail(int error);
    void add(const SightingKey& key, const char* domain);
    void remove(const SightingKey& key);
    void resolved(AvahiServiceResolver* resolver, AvahiResolverEvent event, AvahiStringList* txt);
    void report();

    const std::string type_;
    const ServiceDiscovery::ResultsHandler handler_;
    /// Owns the browser and every resolver.
    std::unique_ptr<AvahiClient, decltype(&avahi_client_free)> client_{nullptr, avahi_client_free};
    bool isBrowsing_ = false;
    bool isFailureLogged_ = false;
    std::map<SightingKey, Sighting> sightings_;
    std::uint64_t lastRevision_ = 0;
    std::vector<Advertisement> reported_;
    // Both leave Avahi's callback first: its client cannot be freed from within one.
    QTimer reconnectTimer_;
    QTimer reportTimer_;
};

} // namespace larkmoor
