#pragma once

#include <avahi-common/watch.h>

#include <list>

namespace larkmoor {

/// Avahi's event loop interface on poll(2), for the one thread that runs it. Avahi's own loop would leave a
/// pipe open in every program that we start.
class AvahiLoop {
public:
    AvahiLoop();
    ~AvahiLoop();
    AvahiLoop(const AvahiLoop&) = delete;
    AvahiLoop& operator=(const AvahiLoop&) = delete;

    const AvahiPoll* poll() const { return &poll_; }
    /// Runs the callbacks as they become due, until one of them calls `quit`.
    void run();
    void quit() { isQuitting_ = true; }

private:
    AvahiPoll poll_;
    std::list<AvahiWatch> watches_;
    std::list<AvahiTimeout> timeouts_;
    bool isQuitting_ = false;
};

} // namespace larkmoor
