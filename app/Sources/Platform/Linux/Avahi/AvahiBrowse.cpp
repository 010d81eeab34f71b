/*
 * Passes service lists from the connection to the handler, at most once per turn of the event loop
 * and only when they differ from the last report.
 */
#include "Platform/Linux/Avahi/AvahiBrowse.h"

#include "Diagnostics/Log.h"

#include <avahi-common/error.h>

#include <utility>

namespace larkmoor {

// `browse` gets this object before the members declared after `id_` exist, so it must not call
// back before it returns.
AvahiBrowse::AvahiBrowse(AvahiConnection& connection, const std::string& type, ServiceDiscovery::ResultsHandler handler)
    : connection_(connection), handler_(std::move(handler)), id_(connection.browse(type, *this)) {
    reportTimer_.setSingleShot(true);
    reportTimer_.callOnTimeout([this] { report(); });
}

AvahiBrowse::~AvahiBrowse() {
    connection_.cancel(id_);
    qCInfo(Log::routeAirPlay, "browser cancelled");
}

void AvahiBrowse::changed(State state, int error) {
    const bool isNew = std::exchange(state_, state) != state;
    if (state == State::browsing && isNew) {
        isFailureLogged_ = false;
        qCInfo(Log::routeAirPlay, "browsing for AirPlay receivers");
    } else if (state == State::waiting && isNew) {
        qCCritical(Log::routeAirPlay, "browser waiting: %s", avahi_strerror(error));
    } else if (state == State::failed && !std::exchange(isFailureLogged_, true)) {
        // Logged once until browsing works again, even if waiting comes between two failures.
        qCCritical(Log::routeAirPlay, "browser failed: %s", avahi_strerror(error));
    }
}

void AvahiBrowse::listed(std::vector<Advertisement> services) {
    listed_ = std::move(services);
    // Restarting the zero timer merges lists that arrive together; the last one wins.
    reportTimer_.start();
}

void AvahiBrowse::report() {
    if (listed_ != reported_) {
        reported_ = listed_;
        // Copies, since the handler may destroy us.
        const auto handler = handler_;
        // Stays last, since no member may be touched after it.
        handler(std::vector(reported_));
    }
}

} // namespace larkmoor
