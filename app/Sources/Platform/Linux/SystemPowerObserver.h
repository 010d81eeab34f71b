#pragma once

#include "Async/EventStream.h"
#include "Contracts/SystemPowerObserving.h"

#include <QObject>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace larkmoor {

/// Sleep and wake as logind announces them. Silent while there is no logind, or no system bus.
class SystemPowerObserver final : public QObject, public SystemPowerObserving {
    Q_OBJECT

public:
    SystemPowerObserver();
    ~SystemPowerObserver() override;

    Stream<SystemPowerEvent>& events() override { return events_; }
    void start() override;
    void stop() override;
    void readyForSleep() override;

private:
    Q_SLOT void prepareForSleep(bool isGoingToSleep);
    void delaySleep();

    EventStream<SystemPowerEvent> events_{8};
    /// Exists while we observe.
    std::unique_ptr<QDBusServiceWatcher> logindWatcher_;
    /// The request for a delay lock. Its answer holds the lock's descriptor, so dropping it lets go at any stage.
    std::unique_ptr<QDBusPendingCallWatcher> inhibitor_;
    bool isGoingToSleep_ = false;
};

} // namespace larkmoor
