#pragma once

#include "Platform/Linux/Avahi/AvahiConnection.h"

#include <avahi-client/lookup.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

namespace larkmoor {

/// Where the worker's findings go. Called on the worker's thread; each call returns at once.
class AvahiReports {
public:
    using Id = AvahiConnection::Id;
    using State = AvahiConnection::BrowseListener::State;

    virtual ~AvahiReports() = default;
    virtual void changed(Id browse, State state, int error) = 0;
    virtual void listed(Id browse, std::vector<Advertisement> services) = 0;
    virtual void found(Id probe, std::uint32_t address, std::uint16_t port) = 0;
    virtual void exhausted(Id probe) = 0;
};

/// A timer of Avahi's event loop.
class AvahiTimer {
public:
    AvahiTimer(const AvahiPoll* poll, std::function<void()> work);
    ~AvahiTimer();
    AvahiTimer(const AvahiTimer&) = delete;
    AvahiTimer& operator=(const AvahiTimer&) = delete;

    /// Replaces any earlier start.
    void start(std::chrono::milliseconds delay);
    void stop();

private:
    const AvahiPoll* poll_;
    std::function<void()> work_;
    AvahiTimeout* timeout_;
};

/// The client of an AvahiConnection, and all that it browses and resolves. Made, used and destroyed on the
/// connection's thread, whose event loop `poll` is. Any call may wait for the daemon.
class AvahiWorker {
public:
    using Id = AvahiConnection::Id;

    AvahiWorker(const AvahiPoll* poll, AvahiReports& reports);
    /// Frees the client with all that it made, and reports nothing more.
    ~AvahiWorker();
    AvahiWorker(const AvahiWorker&) = delete;
    AvahiWorker& operator=(const AvahiWorker&) = delete;

    void connect();
    void browse(Id id, std::string type);
    void probe(Id id, std::string type, std::string name);
    void cancel(Id id);

private:
    using Client = std::unique_ptr<AvahiClient, decltype(&avahi_client_free)>;
    using SightingKey = std::tuple<std::string, AvahiIfIndex, AvahiProtocol>;
    using State = AvahiReports::State;

    /// A service as seen on one interface over one protocol.
    struct Sighting {
        /// Kept running, because it alone tells of a changed TXT record.
        AvahiServiceResolver* resolver = nullptr;
        /// None until the resolver has answered or given up.
        std::optional<QMap<QString, QString>> txt;
        /// Of two sightings that disagree, the one with the higher revision is right.
        std::uint64_t revision = 0;
    };

    struct Browse {
        std::string type;
        AvahiServiceBrowser* browser = nullptr;
        std::map<SightingKey, Sighting> sightings;
        std::vector<Advertisement> listed;
    };

    struct Probe {
        std::string type;
        std::string name;
        AvahiServiceResolver* resolver = nullptr;
        AvahiRecordBrowser* addresses = nullptr;
        std::uint16_t port = 0;
        std::set<std::uint32_t> found;
        bool isExhausted = false;
    };

    // Avahi's callbacks, which find their object by its handle: one of a client given up is no longer known.
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* data);
    static void serviceChanged(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                               AvahiLookupResultFlags flags, void* data);
    static void txtResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                            const char* host, const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                            AvahiLookupResultFlags flags, void* data);
    static void hostResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                             const char* host, const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                             AvahiLookupResultFlags flags, void* data);
    static void addressChanged(AvahiRecordBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, std::uint16_t recordClass,
                               std::uint16_t recordType, const void* data, std::size_t size,
                               AvahiLookupResultFlags flags, void* worker);

    void changed(AvahiClientState state);
    /// Gives up the client, which cannot be freed from within one of its callbacks, and connects again later.
    void lose(int error);
    /// True when `error` of a call means that the client is of no more use.
    bool isLostBy(int error);
    void start(Id id, Browse& browse);
    void start(Id id, Probe& probe);
    void add(Id id, Browse& browse, const SightingKey& key, const char* domain);
    void remove(Id id, Browse& browse, const SightingKey& key);
    void report(Id id, Browse& browse);
    void exhaust(Id id, Probe& probe);
    void freeResolver(AvahiServiceResolver* resolver);

    const AvahiPoll* poll_;
    AvahiReports& reports_;
    Client client_{nullptr, avahi_client_free};
    Client lost_{nullptr, avahi_client_free};
    bool isRunning_ = false;
    State state_ = State::waiting;
    int error_ = 0;
    std::map<Id, Browse> browses_;
    std::map<Id, Probe> probes_;
    std::uint64_t lastRevision_ = 0;
    AvahiTimer release_;
    AvahiTimer reconnect_;
};

} // namespace larkmoor
