/*
 * Passes work between threads with a locked queue and a pipe that wakes the event loop. post()
 * writes a byte when the queue stops being empty, and runNext() reads it back when it takes the
 * last piece. In between the pipe stays readable, so the notifier fires again for the pieces left.
 */
#include "Async/Mailbox.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <tuple>
#include <unistd.h>

namespace larkmoor {

Mailbox::Mailbox() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qFatal("out of file descriptors");
    }
    readEnd_ = FileDescriptor(ends[0]);
    writeEnd_ = FileDescriptor(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { runNext(); });
}

Mailbox::~Mailbox() = default;

void Mailbox::post(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        std::ignore = ::write(writeEnd_.get(), "!", 1);
    }
    queue_.push_back(std::move(work));
}

// One piece of work a turn, because it may destroy the mailbox.
void Mailbox::runNext() {
    std::unique_lock lock(mutex_);
    if (queue_.empty()) {
        return;
    }
    const auto work = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty()) {
        char byte = 0;
        std::ignore = ::read(readEnd_.get(), &byte, 1);
    }
    // No member is touched from here on, since the work may post again or destroy the mailbox.
    lock.unlock();
    work();
}

} // namespace larkmoor
