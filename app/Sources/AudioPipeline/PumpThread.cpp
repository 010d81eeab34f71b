/*
 * Runs the work on a thread of its own, which sleeps on a signal that it shares with the wakers,
 * so a late waker still finds it alive.
 */
#include "AudioPipeline/PumpThread.h"

#include <pthread.h>

namespace larkmoor {

PumpThread::PumpThread(std::function<void()> work)
    : thread_([signal = signal_, work = std::move(work)] {
          ::pthread_setname_np(::pthread_self(), "audio.enqueue");
          while (signal->wait()) {
              work();
          }
      }) {}

PumpThread::~PumpThread() {
    // The `jthread` member then joins, so destruction waits for work under way.
    signal_->raise(&Signal::isStopped);
}

std::function<void()> PumpThread::waker() const {
    return [signal = signal_] { signal->raise(&Signal::isWoken); };
}

void PumpThread::Signal::raise(bool Signal::* flag) {
    const std::lock_guard lock(mutex);
    this->*flag = true;
    changed.notify_one();
}

bool PumpThread::Signal::wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return isWoken || isStopped; });
    // Cleared before the work runs, so a wake-up during it causes another run.
    isWoken = false;
    return !isStopped;
}

} // namespace larkmoor
