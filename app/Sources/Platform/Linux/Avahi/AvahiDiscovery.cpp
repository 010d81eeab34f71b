/*
 * Turns each request into an activity on the one shared connection, with Qt's strings converted to
 * UTF-8. A probe keeps a reference to that connection, so it must be destroyed before this object.
 */
#include "Platform/Linux/Avahi/AvahiDiscovery.h"

#include "Platform/Linux/Avahi/AvahiBrowse.h"
#include "Platform/Linux/Avahi/AvahiProbe.h"

namespace larkmoor {

std::unique_ptr<ServiceDiscovery::Activity> AvahiDiscovery::browse(const QString& type, ResultsHandler handler) {
    return std::make_unique<AvahiBrowse>(connection_, type.toStdString(), std::move(handler));
}

std::unique_ptr<ServiceDiscovery::Activity> AvahiDiscovery::probe(const QString& type, const QString& name,
                                                                  std::uint16_t port, OutcomeHandler handler) {
    return std::make_unique<AvahiProbe>(connection_, type.toStdString(), name.toStdString(), port, std::move(handler));
}

} // namespace larkmoor
