/*
 * Lets a test start and stop the power, network and volume key observers by command and read what
 * they report. Each observer publishes to a subscription that prints one line per event, while the
 * keys command asks the monitor for its present state and activity.
 */
#include "Drivers/Driver.h"
#include "Platform/Linux/NetworkPathObserver.h"
#include "Platform/Linux/SystemPowerObserver.h"
#include "Platform/Linux/VolumeKeyMonitor.h"

using namespace larkmoor;

int main(int argc, char** argv) {
    Driver driver(argc, argv);
    SystemPowerObserver power;
    NetworkPathObserver network;
    VolumeKeyMonitor keys;
    // Declared after the observers, so the subscriptions end before the observers they listen to
    // are destroyed.
    const Subscription subscriptions[] = {
        power.events().subscribe([](SystemPowerEvent event) {
            Driver::say(event == SystemPowerEvent::willSleep ? "power sleep" : "power wake");
        }),
        network.paths().subscribe([](const NetworkPathStatus& path) {
            Driver::say(path.isSatisfied ? "path " + (path.interfaces + path.gateways).join(' ') : "path none");
        }),
        keys.presses().subscribe([](const MediaKeyPress& press) {
            Driver::say("key " + displayName(press.key) + (press.isRepeat ? " again" : ""));
        }),
    };
    // An unknown modifier name throws from value() instead of falling back to a default.
    const auto modifier = [](const QString& name) { return volumeKeyModifierFromRawValue(name).value(); };
    const auto describeKeys = [&](const QString&) {
        // The order matters: working is armed, on but not working is unavailable, and what remains
        // is off.
        const char* state = isWorking(keys.state()) ? "armed" : isOn(keys.state()) ? "unavailable" : "off";
        const VolumeKeyActivity activity = keys.activity();
        Driver::say(QString("shortcut %1").arg(state));
        // Without a last press the line ends right after "last ".
        Driver::say(QString("claimed %1, last %2").arg(activity.claimed).arg(activity.lastPress.value_or("")));
        Driver::say(QString("seen %1").arg(activity.seen));
    };
    return driver.run({
        {"start-power", [&](const QString&) { power.start(); }},
        {"stop-power", [&](const QString&) { power.stop(); }},
        {"ready-for-sleep", [&](const QString&) { power.readyForSleep(); }},
        {"start-network", [&](const QString&) { network.start(); }},
        {"stop-network", [&](const QString&) { network.stop(); }},
        {"start-keys", [&](const QString& name) { keys.start(false, modifier(name)); }},
        {"modifier", [&](const QString& name) { keys.setModifier(modifier(name)); }},
        {"stop-keys", [&](const QString&) { keys.stop(); }},
        {"keys", describeKeys},
    });
}
