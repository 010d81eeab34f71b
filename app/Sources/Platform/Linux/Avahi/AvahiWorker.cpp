/*
 * Keeps the wanted browses and probes by id and runs them on whichever Avahi client is current.
 * `connect` makes a client, `changed` follows its state and starts what is wanted once it runs,
 * and `lose` drops it and arranges for a new one. Avahi's callbacks find their entry by the Avahi
 * object that called, update it and pass the result to `reports_`. Nearly any call to Avahi can
 * reveal that the daemon has gone and so end in `lose`, which voids every Avahi object held here;
 * code that goes on after such a call must check for that.
 */
#include "Platform/Linux/Avahi/AvahiWorker.h"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace larkmoor {
namespace {

constexpr std::chrono::seconds reconnectDelay{1};
/// A client that finds no daemon waits for one to take its name on the bus. It waits just so when its first
/// calls went unanswered, though, because the daemon hangs and keeps its name: so it is replaced now and then.
constexpr std::chrono::seconds waitingLimit{5};

// Splits at the first equals sign: "a=b=c" gives the key "a" and the value "b=c", and "a" alone
// gives an empty value. Where a key comes twice, the later entry in the list wins. A null list
// gives an empty map.
QMap<QString, QString> parseTxt(const AvahiStringList* entry) {
    QMap<QString, QString> txt;
    for (; entry; entry = entry->next) {
        const QString text = QString::fromUtf8(QByteArrayView(entry->text, static_cast<qsizetype>(entry->size)));
        txt.insert(text.section('=', 0, 0), text.section('=', 1));
    }
    return txt;
}

AvahiWorker& from(void* data) {
    return *static_cast<AvahiWorker*>(data);
}

// A null handle matches nothing; otherwise it would match the first entry that has no Avahi
// object.
template <typename Entries, typename Handle>
auto findBy(Entries& entries, Handle Entries::mapped_type::* field, Handle handle) {
    return std::ranges::find_if(entries, [&](const auto& entry) { return handle && entry.second.*field == handle; });
}

} // namespace

// Made disarmed. Avahi's timeout keeps a pointer to the timer, which must therefore stay at its
// address.
AvahiTimer::AvahiTimer(const AvahiPoll* poll, std::function<void()> work)
    : poll_(poll),
      work_(std::move(work)),
      timeout_(poll->timeout_new(
          poll, nullptr,
          [](AvahiTimeout*, void* data) {
              auto& timer = *static_cast<AvahiTimer*>(data);
              // Stopped before the work, which may start the timer again, as a failed reconnection
              // does.
              timer.stop();
              timer.work_();
          },
          this)) {}

AvahiTimer::~AvahiTimer() {
    poll_->timeout_free(timeout_);
}

void AvahiTimer::start(std::chrono::milliseconds delay) {
    timeval when{};
    avahi_elapse_time(&when, static_cast<unsigned>(delay.count()), 0);
    poll_->timeout_update(timeout_, &when);
}

void AvahiTimer::stop() {
    poll_->timeout_update(timeout_, nullptr);
}

// `release_` frees a lost client from the loop, outside that client's own callbacks. `reconnect_`
// also serves a client that has merely waited too long: that one was never moved to `lost_` and is
// still in `client_`.
AvahiWorker::AvahiWorker(const AvahiPoll* poll, AvahiReports& reports)
    : poll_(poll), reports_(reports), release_(poll, [this] { lost_.reset(); }), reconnect_(poll, [this] {
          lost_.reset();
          client_.reset();
          connect();
      }) {}

// Freeing a client frees all that it made.
AvahiWorker::~AvahiWorker() = default;

void AvahiWorker::connect() {
    int error = 0;
    // Its callbacks find no client until it is stored, and its state is read then.
    client_.reset(avahi_client_new(poll_, AVAHI_CLIENT_NO_FAIL, clientChanged, this, &error));
    if (!client_) {
        lose(error);
        return;
    }
    changed(avahi_client_get_state(client_.get()));
}

void AvahiWorker::browse(Id id, std::string type) {
    Browse& browse = browses_[id];
    browse.type = std::move(type);
    if (isRunning_) {
        start(id, browse);
    } else {
        // The browse stays in the map, and `changed` starts it once a client runs.
        reports_.changed(id, state_, error_);
    }
}

void AvahiWorker::probe(Id id, std::string type, std::string name) {
    Probe& probe = probes_[id];
    probe.type = std::move(type);
    probe.name = std::move(name);
    if (isRunning_) {
        start(id, probe);
    } else {
        // Unlike a browse, a probe does not wait for the daemon: it is exhausted at once, and
        // `changed` later passes over it.
        exhaust(id, probe);
    }
}

void AvahiWorker::cancel(Id id) {
    // Should one of these calls lose the client, that frees the rest.
    if (auto browse = browses_.extract(id)) {
        if (AvahiServiceBrowser* browser = browse.mapped().browser) {
            if (const int error = avahi_service_browser_free(browser); isLostBy(error)) {
                return;
            }
        }
        for (const auto& [key, sighting] : browse.mapped().sightings) {
            if (sighting.resolver) {
                freeResolver(sighting.resolver);
                // `freeResolver` returns nothing, so this is how a loss shows. The remaining
                // resolvers then belong to the lost client and must not be freed one by one.
                if (!isRunning_) {
                    return;
                }
            }
        }
    }
    if (auto probe = probes_.extract(id)) {
        if (AvahiRecordBrowser* addresses = probe.mapped().addresses) {
            if (const int error = avahi_record_browser_free(addresses); isLostBy(error)) {
                return;
            }
        }
        if (AvahiServiceResolver* resolver = probe.mapped().resolver) {
            freeResolver(resolver);
        }
    }
}

void AvahiWorker::clientChanged(AvahiClient* client, AvahiClientState state, void* data) {
    // Also ignores a lost client that is still to be freed, which is no longer in `client_`.
    if (client == from(data).client_.get()) {
        from(data).changed(state);
    }
}

void AvahiWorker::changed(AvahiClientState state) {
    if (state == AVAHI_CLIENT_FAILURE) {
        lose(avahi_client_errno(client_.get()));
        return;
    }
    if (state == AVAHI_CLIENT_CONNECTING) {
        // A client that was running and is connecting again has lost its daemon, so it is replaced
        // instead of waited for.
        if (isRunning_) {
            lose(AVAHI_ERR_NO_DAEMON);
            return;
        }
        state_ = State::waiting;
        error_ = AVAHI_ERR_NO_DAEMON;
        // Probes give up here, while browses are told that they wait.
        for (auto& [id, probe] : probes_) {
            exhaust(id, probe);
        }
        for (const auto& [id, browse] : browses_) {
            reports_.changed(id, state_, error_);
        }
        // Replaces this client if it is still waiting when the limit is up.
        reconnect_.start(waitingLimit);
        return;
    }
    // Every state that is neither failure nor connecting counts as running. A change among those
    // must not start everything a second time.
    if (std::exchange(isRunning_, true)) {
        return;
    }
    reconnect_.stop();
    state_ = State::browsing;
    error_ = 0;
    for (auto& [id, browse] : browses_) {
        // Starting one entry may lose the client, after which the rest must not be started. `lose`
        // goes through the same maps but erases none of their entries, so this loop can go on.
        if (isRunning_) {
            start(id, browse);
        }
    }
    for (auto& [id, probe] : probes_) {
        if (isRunning_ && !probe.isExhausted) {
            start(id, probe);
        }
    }
}

void AvahiWorker::lose(int error) {
    // Cleared first, so that `isLostBy` does not enter `lose` again for the same client.
    isRunning_ = false;
    state_ = State::failed;
    error_ = error;
    if (client_) {
        // Only set aside, because this may run inside one of the client's callbacks, where it must
        // not be freed. The pointers to its browsers and resolvers are dropped below without being
        // freed, since they go with the client.
        lost_ = std::move(client_);
        release_.start(std::chrono::milliseconds(0));
    }
    for (auto& [id, browse] : browses_) {
        browse.browser = nullptr;
        browse.sightings.clear();
        // With the sightings cleared, this reports an empty list if the last one was not empty,
        // ahead of the change of state, as BrowseListener promises.
        report(id, browse);
        reports_.changed(id, state_, error_);
    }
    for (auto& [id, probe] : probes_) {
        probe.resolver = nullptr;
        probe.addresses = nullptr;
        exhaust(id, probe);
    }
    reconnect_.start(reconnectDelay);
}

// Tells whether the error means that the daemon is out of reach, and if so loses the client, once.
// Other errors concern a single object and are left to the caller.
bool AvahiWorker::isLostBy(int error) {
    // A call that the daemon never answers ends in a D-Bus error, once D-Bus has waited long enough.
    const bool isLost = error == AVAHI_ERR_TIMEOUT || error == AVAHI_ERR_DISCONNECTED || error == AVAHI_ERR_NO_DAEMON ||
                        error == AVAHI_ERR_DBUS_ERROR;
    if (isLost && isRunning_) {
        lose(error);
    }
    return isLost;
}

void AvahiWorker::start(Id id, Browse& browse) {
    browse.browser = avahi_service_browser_new(client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, browse.type.c_str(),
                                               "local", {}, serviceChanged, this);
    if (!browse.browser) {
        // Without its browser a browse would stay silent, so any error here replaces the client.
        lose(avahi_client_errno(client_.get()));
        return;
    }
    reports_.changed(id, State::browsing, 0);
}

void AvahiWorker::serviceChanged(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                                 AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                                 AvahiLookupResultFlags, void* data) {
    AvahiWorker& self = from(data);
    const auto found = findBy(self.browses_, &Browse::browser, browser);
    // An event of a browser that is no longer held is ignored.
    if (found == self.browses_.end()) {
        return;
    }
    auto& [id, browse] = *found;
    if (event == AVAHI_BROWSER_NEW) {
        self.add(id, browse, {name, interface, protocol}, domain);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        self.remove(id, browse, {name, interface, protocol});
    } else if (event == AVAHI_BROWSER_FAILURE) {
        self.lose(avahi_client_errno(self.client_.get()));
    }
}

// A sighting is one name on one interface and protocol, so a service seen over IPv4 and IPv6 on
// the same interface has two, each with a resolver of its own.
void AvahiWorker::add(Id id, Browse& browse, const SightingKey& key, const char* domain) {
    const auto& [name, interface, protocol] = key;
    if (browse.sightings.contains(key)) {
        return;
    }
    AvahiServiceResolver* resolver =
        avahi_service_resolver_new(client_.get(), interface, protocol, name.c_str(), browse.type.c_str(), domain,
                                   AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, txtResolved, this);
    if (!resolver && isLostBy(avahi_client_errno(client_.get()))) {
        return;
    }
    // Entered only after the check above, since `lose` clears the sightings and this one would be
    // left behind.
    Sighting& sighting = browse.sightings[key];
    sighting.resolver = resolver;
    if (!resolver) {
        // A service that cannot be resolved for another reason is still listed, with an empty TXT
        // record.
        sighting.txt.emplace();
        report(id, browse);
    }
}

void AvahiWorker::remove(Id id, Browse& browse, const SightingKey& key) {
    // Extracted before its resolver is freed, because that may lose the client and clear the
    // sightings. The report that follows then finds nothing new to say.
    if (const auto removed = browse.sightings.extract(key)) {
        if (removed.mapped().resolver) {
            freeResolver(removed.mapped().resolver);
        }
        report(id, browse);
    }
}

void AvahiWorker::txtResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char*, const char*, const char*, const char*, const AvahiAddress*, std::uint16_t,
                              AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
    AvahiWorker& self = from(data);
    for (auto& [id, browse] : self.browses_) {
        const auto found = findBy(browse.sightings, &Sighting::resolver, resolver);
        if (found == browse.sightings.end()) {
            continue;
        }
        Sighting& sighting = found->second;
        // The resolver lives on and may call again when the record changes; each answer gets a
        // higher revision. A failure keeps the record already known and only fills in an empty one
        // where there was none.
        if (event == AVAHI_RESOLVER_FOUND) {
            sighting.txt = parseTxt(txt);
            sighting.revision = ++self.lastRevision_;
        } else if (!sighting.txt) {
            sighting.txt.emplace();
        }
        self.report(id, browse);
        return;
    }
}

// Merges the sightings into one entry for each name, ordered by the map, and reports the list only
// if it differs from the last one.
void AvahiWorker::report(Id id, Browse& browse) {
    std::map<std::string, const Sighting*> newest;
    for (const auto& [key, sighting] : browse.sightings) {
        if (sighting.txt) {
            const Sighting*& best = newest[std::get<std::string>(key)];
            // The latest answer wins: of two sightings with revisions 4 and 7, the one with 7
            // gives the TXT record. On a tie the first stays.
            best = best && best->revision >= sighting.revision ? best : &sighting;
        }
    }
    std::vector<Advertisement> services;
    services.reserve(newest.size());
    for (const auto& [name, sighting] : newest) {
        services.push_back({QString::fromStdString(name), *sighting->txt});
    }
    if (services != browse.listed) {
        browse.listed = services;
        reports_.listed(id, std::move(services));
    }
}

void AvahiWorker::start(Id id, Probe& probe) {
    // The host's name and the port first, then every address that the name has.
    probe.resolver = avahi_service_resolver_new(
        client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, probe.name.c_str(), probe.type.c_str(), "local",
        AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(AVAHI_LOOKUP_NO_TXT | AVAHI_LOOKUP_NO_ADDRESS), hostResolved,
        this);
    // If the client was lost, `lose` has already exhausted every probe. Any other error ends this
    // one alone.
    if (!probe.resolver && !isLostBy(avahi_client_errno(client_.get()))) {
        exhaust(id, probe);
    }
}

void AvahiWorker::hostResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                               const char*, const char*, const char*, const char* host, const AvahiAddress*,
                               std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data) {
    AvahiWorker& self = from(data);
    const auto found = findBy(self.probes_, &Probe::resolver, resolver);
    // Only the first answer counts. The resolver stays until the probe is cancelled, and what it
    // says later, even another port, is ignored.
    if (found == self.probes_.end() || found->second.addresses || found->second.isExhausted) {
        return;
    }
    auto& [id, probe] = *found;
    if (event != AVAHI_RESOLVER_FOUND || !host) {
        self.exhaust(id, probe);
        return;
    }
    probe.port = port;
    probe.addresses = avahi_record_browser_new(self.client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, host,
                                               AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_A, {}, addressChanged, data);
    if (!probe.addresses && !self.isLostBy(avahi_client_errno(self.client_.get()))) {
        self.exhaust(id, probe);
    }
}

void AvahiWorker::addressChanged(AvahiRecordBrowser* browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                                 const char*, std::uint16_t, std::uint16_t recordType, const void* data,
                                 std::size_t size, AvahiLookupResultFlags, void* worker) {
    AvahiWorker& self = from(worker);
    const auto found = findBy(self.probes_, &Probe::addresses, browser);
    if (found == self.probes_.end()) {
        return;
    }
    auto& [id, probe] = *found;
    std::uint32_t address = 0;
    // The size is checked before the copy, which leaves the four bytes in network byte order, as
    // the listener expects them.
    if (event == AVAHI_BROWSER_NEW && recordType == AVAHI_DNS_TYPE_A && size == sizeof address) {
        std::memcpy(&address, data, sizeof address);
        // The same address may be heard on several interfaces and is reported once.
        if (probe.found.insert(address).second) {
            self.reports_.found(id, address, probe.port);
        }
    } else if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE ||
               (event == AVAHI_BROWSER_CACHE_EXHAUSTED && !probe.found.empty())) {
        // Only a name that nothing has been heard of yet is worth asking the network about.
        self.exhaust(id, probe);
    }
}

// Reports once for each probe, however many paths lead here.
void AvahiWorker::exhaust(Id id, Probe& probe) {
    if (!std::exchange(probe.isExhausted, true)) {
        reports_.exhausted(id);
    }
}

// May lose the client. Callers that go on to use Avahi objects must check `isRunning_` afterwards.
void AvahiWorker::freeResolver(AvahiServiceResolver* resolver) {
    isLostBy(avahi_service_resolver_free(resolver));
}

} // namespace larkmoor
