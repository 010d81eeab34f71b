#pragma once

#include "Async/FileDescriptor.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace larkmoor {

/// Carries work from other threads to the event loop. Made and destroyed on the loop's thread, after the
/// posting threads have stopped; work still queued then is dropped, so it may capture the mailbox's owner.
class Mailbox {
public:
    Mailbox();
    ~Mailbox();

    /// Runs `work` on the event loop, in the order posted. Safe from any thread and never blocks.
    void post(std::function<void()> work);

private:
    void runNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    /// A pipe that holds one byte exactly while the queue is not empty.
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace larkmoor
