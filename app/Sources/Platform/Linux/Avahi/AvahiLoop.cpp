/*
 * Implements Avahi's table of event loop functions on poll(2). Avahi adds, changes and frees
 * watches and timeouts through that table, and `run` serves them in rounds: drop what was freed,
 * wait for the nearest timeout or a ready descriptor, call the due timeouts, then the ready
 * watches. Avahi holds plain pointers to the entries, so they live in lists, where adding or
 * erasing others does not move them.
 */
#include "Platform/Linux/Avahi/AvahiLoop.h"

#include <avahi-common/timeval.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

// Avahi declares these two types and leaves their definition to the event loop. One that is freed is only
// marked, since a callback may free any of them while the loop goes through them.

struct AvahiWatch {
    int descriptor;
    AvahiWatchEvent wanted;
    AvahiWatchCallback callback;
    void* data;
    // Set only while the callback runs, for `watch_get_events` to return.
    AvahiWatchEvent happened{};
    bool isFreed = false;
};

struct AvahiTimeout {
    // None while the timeout is disarmed.
    std::optional<timeval> when;
    AvahiTimeoutCallback callback;
    void* data;
    bool isFreed = false;
};

namespace larkmoor {
namespace {

std::optional<timeval> copy(const timeval* when) {
    return when ? std::optional(*when) : std::nullopt;
}

AvahiLoop& from(const AvahiPoll* poll) {
    return *static_cast<AvahiLoop*>(poll->userdata);
}

} // namespace

// The table's functions find the loop through `userdata`, so the object must stay at its address.
// A null time makes or leaves a timeout disarmed.
AvahiLoop::AvahiLoop()
    : poll_{
          .userdata = this,
          .watch_new = [](const AvahiPoll* poll, int descriptor, AvahiWatchEvent wanted, AvahiWatchCallback callback,
                          void* data) { return &from(poll).watches_.emplace_back(descriptor, wanted, callback, data); },
          .watch_update = [](AvahiWatch* watch, AvahiWatchEvent wanted) { watch->wanted = wanted; },
          .watch_get_events = [](AvahiWatch* watch) { return watch->happened; },
          .watch_free = [](AvahiWatch* watch) { watch->isFreed = true; },
          .timeout_new = [](const AvahiPoll* poll, const timeval* when, AvahiTimeoutCallback callback,
                            void* data) { return &from(poll).timeouts_.emplace_back(copy(when), callback, data); },
          .timeout_update = [](AvahiTimeout* timeout, const timeval* when) { timeout->when = copy(when); },
          .timeout_free = [](AvahiTimeout* timeout) { timeout->isFreed = true; },
      } {}

AvahiLoop::~AvahiLoop() = default;

void AvahiLoop::run() {
    while (!isQuitting_) {
        // The one place where entries are erased: no callback is running here, and the pointers
        // gathered in the last round are out of use.
        std::erase_if(watches_, [](const AvahiWatch& watch) { return watch.isFreed; });
        std::erase_if(timeouts_, [](const AvahiTimeout& timeout) { return timeout.isFreed; });

        // Makes poll wait without limit when no timeout is armed.
        int wait = -1;
        for (const AvahiTimeout& timeout : timeouts_) {
            if (timeout.when) {
                const AvahiUsec remaining = std::max<AvahiUsec>(-avahi_age(&*timeout.when), 0);
                // Rounded up, so 1500 µs become 2 ms. Rounded down, the last fraction of a
                // millisecond would become 0 and the loop would spin until the timeout was due.
                const int milliseconds = static_cast<int>(std::min<AvahiUsec>((remaining + 999) / 1000, INT_MAX));
                wait = wait < 0 ? milliseconds : std::min(wait, milliseconds);
            }
        }
        std::vector<pollfd> descriptors;
        std::vector<AvahiWatch*> polled;
        for (AvahiWatch& watch : watches_) {
            // Avahi's watch flags have the values of poll's, so a cast converts them both ways.
            descriptors.push_back({.fd = watch.descriptor, .events = static_cast<short>(watch.wanted), .revents = 0});
            polled.push_back(&watch);
        }
        if (::poll(descriptors.data(), descriptors.size(), wait) < 0 && errno != EINTR) {
            return;
        }

        // Gathered before any callback runs, so that a timeout which a callback adds waits for the
        // next round and cannot keep the watches from their turn.
        std::vector<AvahiTimeout*> due;
        for (AvahiTimeout& timeout : timeouts_) {
            if (timeout.when && avahi_age(&*timeout.when) >= 0) {
                due.push_back(&timeout);
            }
        }
        for (AvahiTimeout* timeout : due) {
            // An earlier callback of this round may have freed or disarmed this one, or quit the
            // loop.
            if (!timeout->isFreed && timeout->when && !isQuitting_) {
                // Disarmed before the call, so that the callback can arm it again.
                timeout->when.reset();
                timeout->callback(timeout, timeout->data);
            }
        }
        // `descriptors` and `polled` share their indexes. Watches added since the poll are in
        // neither and wait for the next round.
        for (std::size_t index = 0; index < polled.size(); ++index) {
            AvahiWatch& watch = *polled[index];
            if (descriptors[index].revents != 0 && !watch.isFreed && !isQuitting_) {
                watch.happened = static_cast<AvahiWatchEvent>(descriptors[index].revents);
                watch.callback(&watch, watch.descriptor, watch.happened, watch.data);
                watch.happened = {};
            }
        }
    }
}

} // namespace larkmoor
