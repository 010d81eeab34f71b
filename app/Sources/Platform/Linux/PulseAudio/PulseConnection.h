#pragma once

#include <pulse/pulseaudio.h>

#include <functional>

namespace larkmoor {

/// A connection to the sound server with the thread that serves it. Callbacks run on that thread with the
/// connection locked; every other thread locks it around each use of libpulse.
class PulseConnection {
public:
    /// `onReady` and `onLost` follow each `connect`.
    PulseConnection(std::function<void()> onReady, std::function<void()> onLost);
    /// No callback runs afterwards. Must not be locked.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    void lock() { pa_threaded_mainloop_lock(loop_); }
    void unlock() { pa_threaded_mainloop_unlock(loop_); }

    /// Replaces the previous connection, if any. Never starts a server.
    void connect();
    void connectAfter(pa_usec_t delay);
    bool isReady() const;
    pa_context* context() const { return context_; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop_); }

    /// Lets a request finish on its own.
    static void detach(pa_operation* operation);

private:
    void disconnect();

    std::function<void()> onReady_;
    std::function<void()> onLost_;
    pa_threaded_mainloop* loop_;
    pa_context* context_ = nullptr;
};

} // namespace larkmoor
