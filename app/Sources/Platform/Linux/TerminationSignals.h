#pragma once

#include "Async/FileDescriptor.h"

#include <QSocketNotifier>

#include <functional>

namespace larkmoor {

/// Turns SIGTERM and SIGINT into a call on the event loop. The same signal sent again ends the process on
/// the spot. There can be one of these at a time.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> handler);
    ~TerminationSignals();

private:
    FileDescriptor event_;
    QSocketNotifier notifier_;
};

} // namespace larkmoor
