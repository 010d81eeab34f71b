/*
 * Carries a signal from its handler to the event loop: the handler adds to an eventfd, whose
 * notifier then runs the callback as ordinary code, free of the limits on signal handlers.
 */
#include "Platform/Linux/TerminationSignals.h"

#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace larkmoor {
namespace {

std::atomic<int> eventDescriptor = -1;

void signalEvent(int /*signal*/) {
    // The signal can land between a failing call and the reading of its errno, so the old value is
    // put back.
    const int interrupted = errno;
    ::eventfd_write(eventDescriptor, 1);
    errno = interrupted;
}

// A handler rather than a signalfd, whose blocked signals every program that we launch would inherit.
void handleWith(void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> handler)
    : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), notifier_(event_.get(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this, handler = std::move(handler)] {
        // The event is never read and stays readable, so a notifier left enabled would fire again
        // and again.
        notifier_.setEnabled(false);
        handler();
    });
    eventDescriptor = event_.get();
    handleWith(signalEvent);
}

TerminationSignals::~TerminationSignals() {
    handleWith(SIG_DFL);
}

} // namespace larkmoor
