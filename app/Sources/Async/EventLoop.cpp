/*
 * Queues the work on the application object, which must already exist.
 */
#include "Async/EventLoop.h"

#include <QCoreApplication>

namespace larkmoor {

void post(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace larkmoor
