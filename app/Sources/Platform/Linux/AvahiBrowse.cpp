/*
 * Keeps a list of one service type current and hands it over on change. A usable client starts a
 * browser, each new sighting starts a resolver, and their callbacks edit sightings_ and arm a
 * zero-delay timer, whose report folds the sightings into one entry per name. A failed client or
 * browser empties the sightings and arms a second timer, which builds everything anew. Callbacks
 * and timers run on one Qt event loop, so the shared state needs no lock.
 */
#include "Platform/Linux/AvahiBrowse.h"

#include "Diagnostics/Log.h"
#include "Platform/Linux/AvahiEventLoop.h"

#include <avahi-common/error.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace larkmoor {
namespace {

// A further failure within this second restarts the timer, so one reconnection follows rather than
// several.
constexpr std::chrono::seconds reconnectDelay{1};

// Splits at the first "=" alone: "a=b=c" gives "a" the value "b=c", and "flag" gives "flag" an
// empty value. A repeated key keeps its last value, and a null list gives an empty map.
QMap<QString, QString> parseTxt(const AvahiStringList* entry) {
    QMap<QString, QString> txt;
    for (; entry; entry = entry->next) {
        const QString text = QString::fromUtf8(QByteArrayView(entry->text, static_cast<qsizetype>(entry->size)));
        txt.insert(text.section('=', 0, 0), text.section('=', 1));
    }
    return txt;
}

AvahiBrowse& from(void* data) {
    return *static_cast<AvahiBrowse*>(data);
}

} // namespace

// Connecting comes last, because Avahi may call back before avahi_client_new returns, and those
// callbacks arm the timers set up here.
AvahiBrowse::AvahiBrowse(std::string type, ServiceDiscovery::ResultsHandler handler)
    : type_(std::move(type)), handler_(std::move(handler)) {
    reconnectTimer_.setSingleShot(true);
    reconnectTimer_.callOnTimeout([this] { connect(); });
    reportTimer_.setSingleShot(true);
    reportTimer_.callOnTimeout([this] { report(); });
    connect();
}

AvahiBrowse::~AvahiBrowse() {
    qCInfo(Log::routeAirPlay, "browser cancelled");
}

// Freeing the old client frees its browser and resolvers too, which leaves the pointers in
// sightings_ dangling until they are cleared here. isBrowsing_ must be reset, or the new client
// would never get a browser.
void AvahiBrowse::connect() {
    client_.reset();
    sightings_.clear();
    isBrowsing_ = false;
    int error = 0;
    // AVAHI_CLIENT_NO_FAIL turns an absent daemon into the state "connecting" instead of an error.
    // During the call client_ is still null, so clientChanged works with the client it is passed.
    client_.reset(avahi_client_new(
        avahiEventLoop(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* client, AvahiClientState state, void* data) { from(data).clientChanged(client, state); }, this,
        &error));
    if (!client_) {
        fail(error);
    }
}

void AvahiBrowse::clientChanged(AvahiClient* client, AvahiClientState state) {
    if (state == AVAHI_CLIENT_FAILURE) {
        fail(avahi_client_errno(client));
        return;
    }
    if (state == AVAHI_CLIENT_CONNECTING) {
        qCCritical(Log::routeAirPlay, "browser waiting: %s", avahi_strerror(AVAHI_ERR_NO_DAEMON));
        return;
    }
    // The states left all mean that the daemon is there. The first starts the browser; later moves
    // between them must not start a second.
    if (std::exchange(isBrowsing_, true)) {
        return;
    }
    // Keys are built just for the two events that carry a name, since a std::string cannot be made
    // from the null name of the others.
    const auto changed = [](AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                            AvahiLookupResultFlags, void* data) {
        if (event == AVAHI_BROWSER_NEW) {
            from(data).add({name, interface, protocol}, domain);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            from(data).remove({name, interface, protocol});
        } else if (event == AVAHI_BROWSER_FAILURE) {
            from(data).fail(avahi_client_errno(avahi_service_browser_get_client(browser)));
        }
    };
    if (!avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), "local", {}, changed,
                                   this)) {
        fail(avahi_client_errno(client));
        return;
    }
    // From here on a new outage is logged again; until then repeated attempts stay quiet.
    isFailureLogged_ = false;
    qCInfo(Log::routeAirPlay, "browsing for AirPlay receivers");
}

// The report timer fires at once and the other a second later, so the handler sees the list go
// empty before the reconnection. The resolvers are left to connect(), which frees them with the
// client.
void AvahiBrowse::fail(int error) {
    if (!std::exchange(isFailureLogged_, true)) {
        qCCritical(Log::routeAirPlay, "browser failed: %s", avahi_strerror(error));
    }
    sightings_.clear();
    reportTimer_.start();
    reconnectTimer_.start(reconnectDelay);
}

void AvahiBrowse::add(const SightingKey& key, const char* domain) {
    const auto& [name, interface, protocol] = key;
    const auto answered = [](AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                             const char*, const char*, const char*, const char*, const AvahiAddress*, std::uint16_t,
                             AvahiStringList* txt, AvahiLookupResultFlags,
                             void* data) { from(data).resolved(resolver, event, txt); };
    if (!client_ || sightings_.contains(key)) {
        return;
    }
    Sighting& sighting = sightings_[key];
    sighting.resolver = avahi_service_resolver_new(client_.get(), interface, protocol, name.c_str(), type_.c_str(),
                                                   domain, AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, answered, this);
    // Without a resolver no answer will come, so an empty record stands in: report() passes over
    // sightings that have none, and the service would stay unlisted.
    if (!sighting.resolver) {
        sighting.txt.emplace();
        reportTimer_.start();
    }
}

void AvahiBrowse::remove(const SightingKey& key) {
    if (const auto removed = sightings_.extract(key)) {
        if (removed.mapped().resolver) {
            avahi_service_resolver_free(removed.mapped().resolver);
        }
        reportTimer_.start();
    }
}

// Looks the sighting up by its resolver; after fail() has emptied the map, a late answer finds
// nothing and is dropped. A resolver that gives up keeps the record it had, or gets an empty one
// with revision 0, which loses to any real answer.
void AvahiBrowse::resolved(AvahiServiceResolver* resolver, AvahiResolverEvent event, AvahiStringList* txt) {
    const auto found = std::ranges::find(sightings_, resolver, [](const auto& entry) { return entry.second.resolver; });
    if (found == sightings_.end()) {
        return;
    }
    Sighting& sighting = found->second;
    if (event == AVAHI_RESOLVER_FOUND) {
        sighting.txt = parseTxt(txt);
        sighting.revision = ++lastRevision_;
    } else if (!sighting.txt) {
        sighting.txt.emplace();
    }
    reportTimer_.start();
}

// With revision 4 on one interface and 7 on another, the record of 7 is listed. On a tie the first
// in key order stays. The map sorts by name, so the order of arrival cannot make two equal lists
// differ.
void AvahiBrowse::report() {
    std::map<std::string, const Sighting*> newest;
    for (const auto& [key, sighting] : sightings_) {
        if (sighting.txt) {
            const Sighting*& best = newest[std::get<std::string>(key)];
            best = best && best->revision >= sighting.revision ? best : &sighting;
        }
    }
    std::vector<Advertisement> results;
    results.reserve(newest.size());
    for (const auto& [name, sighting] : newest) {
        results.push_back({QString::fromStdString(name), *sighting->txt});
    }
    // An unchanged list is not repeated. As reported_ starts empty, finding nothing at first is
    // not reported either.
    if (results != reported_) {
        reported_ = results;
        // A copy, since the handler may destroy us.
        const auto handler = handler_;
        handler(results);
    }
}

} // namespace larkmoor
