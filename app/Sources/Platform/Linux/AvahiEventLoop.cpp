/*
 * Implements Avahi's table of event loop functions with Qt objects: a watch is a pair of socket
 * notifiers, a timeout a single-shot timer. Avahi creates, updates and frees them through the
 * table, and they call back from Qt's loop. They belong to the thread that made them, which
 * therefore has to run a Qt event loop.
 */
#include "Platform/Linux/AvahiEventLoop.h"

#include <QSocketNotifier>
#include <QTimer>

#include <avahi-common/timeval.h>

#include <algorithm>
#include <chrono>

// Avahi declares these two types and leaves their definition to the event loop.

struct AvahiWatch {
    AvahiWatch(int descriptor, AvahiWatchCallback callback, void* data)
        : readable(descriptor, QSocketNotifier::Read), writable(descriptor, QSocketNotifier::Write) {
        // The event is stored before the callback, which may ask for it through watch_get_events.
        // A descriptor that is both readable and writable causes two calls, one for each
        // direction.
        const auto report = [=, this](AvahiWatchEvent event) {
            happened = event;
            callback(this, descriptor, event, data);
        };
        QObject::connect(&readable, &QSocketNotifier::activated, [=] { report(AVAHI_WATCH_IN); });
        QObject::connect(&writable, &QSocketNotifier::activated, [=] { report(AVAHI_WATCH_OUT); });
    }

    // The write notifier must be off unless wanted: a socket with room to send would wake the loop
    // again and again.
    void update(AvahiWatchEvent wanted) {
        readable.setEnabled((wanted & AVAHI_WATCH_IN) != 0);
        writable.setEnabled((wanted & AVAHI_WATCH_OUT) != 0);
    }

    QSocketNotifier readable;
    QSocketNotifier writable;
    AvahiWatchEvent happened{};
};

struct AvahiTimeout {
    AvahiTimeout(AvahiTimeoutCallback callback, void* data) {
        timer.setSingleShot(true);
        timer.callOnTimeout([=, this] { callback(this, data); });
    }

    // A null time disarms the timer. avahi_age is negative for a time to come: 2500 µs ahead gives
    // -2500, hence 2500 remaining, rounded up to 3 ms so as not to fire early. A time already past
    // gives 0, which fires on the loop's next turn.
    void update(const timeval* when) {
        if (!when) {
            timer.stop();
            return;
        }
        const std::chrono::microseconds remaining(std::max<AvahiUsec>(-avahi_age(when), 0));
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    }

    QTimer timer;
};

namespace larkmoor {

const AvahiPoll* avahiEventLoop() {
    static const AvahiPoll poll{
        .userdata = nullptr,
        .watch_new =
            [](const AvahiPoll*, int descriptor, AvahiWatchEvent wanted, AvahiWatchCallback callback, void* data) {
                // Avahi owns the watch until it calls watch_free; timeouts go the same way.
                auto* watch = new AvahiWatch(descriptor, callback, data);
                watch->update(wanted);
                return watch;
            },
        .watch_update = [](AvahiWatch* watch, AvahiWatchEvent wanted) { watch->update(wanted); },
        .watch_get_events = [](AvahiWatch* watch) { return watch->happened; },
        .watch_free = [](AvahiWatch* watch) { delete watch; },
        .timeout_new =
            [](const AvahiPoll*, const timeval* when, AvahiTimeoutCallback callback, void* data) {
                auto* timeout = new AvahiTimeout(callback, data);
                timeout->update(when);
                return timeout;
            },
        .timeout_update = [](AvahiTimeout* timeout, const timeval* when) { timeout->update(when); },
        .timeout_free = [](AvahiTimeout* timeout) { delete timeout; },
    };
    return &poll;
}

} // namespace larkmoor
