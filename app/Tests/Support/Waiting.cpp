#include "Support/Waiting.h"

#include "Domain/Time.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace larkmoor {

namespace {

bool turnEventLoop(QEventLoop::ProcessEventsFlags flags) {
    // Only a loop entered through exec() deletes these by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QAbstractEventDispatcher::instance()->processEvents(flags);
}

} // namespace

void settle() {
    while (turnEventLoop(QEventLoop::AllEvents)) {
    }
}

bool waitUntil(const std::function<bool()>& condition) {
    // Another thread or process can make the condition true without waking the loop.
    QTimer poll;
    poll.start(2ms);
    const Instant deadline = Instant::clock::now() + 30s;
    while (!condition()) {
        if (Instant::clock::now() > deadline) {
            return false;
        }
        turnEventLoop(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace larkmoor
