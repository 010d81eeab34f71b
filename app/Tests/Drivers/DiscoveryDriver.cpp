/*
 * Turns typed commands into lookups on one AirPlay browser that searches through Avahi, and prints
 * what comes back. Receiver lists are printed whenever one is published; a resolve or members
 * command starts a coroutine that prints its line when the lookup ends, which may be after the
 * command's own done line.
 */
#include "Drivers/Driver.h"
#include "Platform/Linux/Avahi/AvahiDiscovery.h"
#include "Routing/AirPlayBrowser.h"

using namespace larkmoor;

namespace {

// Takes the name by value, since the command's argument is a temporary that may be gone when the
// coroutine resumes.
Task<> resolve(AirPlayBrowser& browser, QString name) {
    const auto host = co_await browser.resolve({.serviceName = name, .name = name});
    if (host) {
        Driver::say("host " + *host);
    } else {
        Driver::say(host.error().is<AudioRouteError::LocalNetworkDenied>() ? "host denied" : "host unreachable");
    }
}

Task<> resolveMembers(AirPlayBrowser& browser, QString name) {
    const GroupMembers members = co_await browser.resolveMembers({.serviceName = name, .name = name});
    Driver::say("members [" + members.hosts.join(", ") + "]");
}

} // namespace

int main(int argc, char** argv) {
    Driver driver(argc, argv);
    AirPlayBrowser browser(std::make_unique<AvahiDiscovery>(), Scheduler::system());
    const Subscription lists = browser.receivers().subscribe([](const auto& receivers) {
        QStringList names;
        for (const AirPlayReceiver& receiver : receivers) {
            names.append(receiver.name);
        }
        Driver::say("receivers [" + names.join(", ") + "]");
    });
    browser.start();
    return driver.run({
        {"resolve", [&](const QString& name) { resolve(browser, name); }},
        {"members", [&](const QString& name) { resolveMembers(browser, name); }},
    });
}
