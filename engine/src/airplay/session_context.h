#pragma once

#include "airplay/controls.h"
#include "airplay/stop_flag.h"
#include "airplay/timing.h"

#include <memory>

namespace corvane::airplay {

/// What all threads of one session share. The producer's two parts may outlive it.
struct SessionContext {
    /// Tells the threads to end, and frees a producer that waits for room.
    void stop() {
        stopping.set();
        queue->close();
    }

    const Timing timing;
    const std::shared_ptr<Controls> controls = std::make_shared<Controls>();
    const std::shared_ptr<PcmQueue> queue = std::make_shared<PcmQueue>(pcm_queue_capacity);
    AirPlayStats stats;
    StopFlag stopping;
};

} // namespace corvane::airplay
