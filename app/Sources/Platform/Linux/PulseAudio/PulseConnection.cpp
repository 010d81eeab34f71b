/*
 * Keeps one context at a time on a threaded main loop and reports its fate through two callbacks.
 * `connect` drops the old context and starts a new one, whose state callback turns the server's
 * answer into `onReady_` or `onLost_`; `connectAfter` does the same from a timer on the loop's
 * thread.
 */
#include "Platform/Linux/PulseAudio/PulseConnection.h"

#include <utility>

namespace larkmoor {

PulseConnection::PulseConnection(std::function<void()> onReady, std::function<void()> onLost)
    : onReady_(std::move(onReady)), onLost_(std::move(onLost)), loop_(pa_threaded_mainloop_new()) {
    pa_threaded_mainloop_set_name(loop_, "sound-server");
    pa_threaded_mainloop_start(loop_);
}

PulseConnection::~PulseConnection() {
    // Once the thread has stopped, nothing else runs on the context, so it can be dropped
    // unlocked. It has to go before the loop whose API it uses.
    pa_threaded_mainloop_stop(loop_);
    disconnect();
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::connect() {
    disconnect();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Larkmoor");
    // The state callback is set only after this check, so a failure up to here is reported
    // directly.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        onLost_();
        return;
    }
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* data) {
            const auto& self = *static_cast<PulseConnection*>(data);
            if (self.isReady()) {
                self.onReady_();
            } else if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
                self.onLost_();
            }
        },
        this);
}

// The delay is in microseconds: 2000000 connects two seconds from now.
void PulseConnection::connectAfter(pa_usec_t delay) {
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), delay);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    api->time_new(
        api, &when,
        [](pa_mainloop_api* loop, pa_time_event* timer, const timeval*, void* data) {
            loop->time_free(timer);
            static_cast<PulseConnection*>(data)->connect();
        },
        this);
}

bool PulseConnection::isReady() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::detach(pa_operation* operation) {
    if (operation) {
        pa_operation_unref(operation);
    }
}

void PulseConnection::disconnect() {
    if (context_) {
        // Cleared first, since disconnecting changes the state and would report a loss that we
        // caused ourselves.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(std::exchange(context_, nullptr));
    }
}

} // namespace larkmoor
