/*
 * Turns logind's PrepareForSleep signal into sleep and wake events, and holds a delay lock so that
 * the computer waits a while for us before it sleeps. `start` subscribes and asks for the lock,
 * `readyForSleep` gives it up once a sleep is announced, and each wake asks for a new one.
 * `logindWatcher_` doubles as the mark that observing is on.
 */
#include "Platform/Linux/SystemPowerObserver.h"

#include "Diagnostics/Log.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace larkmoor {
namespace {

constexpr char service[] = "org.freedesktop.login1";
constexpr char path[] = "/org/freedesktop/login1";
constexpr char manager[] = "org.freedesktop.login1.Manager";

} // namespace

SystemPowerObserver::SystemPowerObserver() = default;
SystemPowerObserver::~SystemPowerObserver() = default;

void SystemPowerObserver::start() {
    if (logindWatcher_) {
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    logindWatcher_ = std::make_unique<QDBusServiceWatcher>(service, bus, QDBusServiceWatcher::WatchForRegistration);
    // A logind that starts again knows nothing of the old lock, so a new one is asked for.
    connect(logindWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, &SystemPowerObserver::delaySleep);
    bus.connect(service, path, manager, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    delaySleep();
}

void SystemPowerObserver::stop() {
    if (!logindWatcher_) {
        return;
    }
    QDBusConnection::systemBus().disconnect(service, path, manager, "PrepareForSleep", this,
                                            SLOT(prepareForSleep(bool)));
    logindWatcher_.reset();
    inhibitor_.reset();
    isGoingToSleep_ = false;
}

void SystemPowerObserver::readyForSleep() {
    // A call that comes only after the wake must not give up the lock for the next sleep.
    if (isGoingToSleep_) {
        inhibitor_.reset();
    }
}

void SystemPowerObserver::prepareForSleep(bool isGoingToSleep) {
    // Keeps a signal that is delivered after `stop` from taking a lock again.
    if (!logindWatcher_) {
        return;
    }
    isGoingToSleep_ = isGoingToSleep;
    if (isGoingToSleep) {
        qCInfo(Log::appLifecycle, "the computer is going to sleep");
        events_.send(SystemPowerEvent::willSleep);
    } else {
        qCInfo(Log::appLifecycle, "the computer woke");
        // The lock may have been given up for the sleep that just ended, so the next one needs a
        // new lock.
        delaySleep();
        events_.send(SystemPowerEvent::didWake);
    }
}

void SystemPowerObserver::delaySleep() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, "Inhibit");
    call.setArguments({"sleep", "Larkmoor", "Pausing playback and releasing the receiver", "delay"});
    // Replacing the old request also drops the lock it held. The call does not block, and a
    // refusal is only logged.
    inhibitor_ = std::make_unique<QDBusPendingCallWatcher>(QDBusConnection::systemBus().asyncCall(call));
    connect(inhibitor_.get(), &QDBusPendingCallWatcher::finished, this, [](const QDBusPendingCallWatcher* answer) {
        if (answer->isError()) {
            qCInfo(Log::appLifecycle, "sleep will not wait for us: %s", qUtf8Printable(answer->error().message()));
        }
    });
}

} // namespace larkmoor
