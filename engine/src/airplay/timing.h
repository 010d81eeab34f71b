#pragma once

#include <chrono>

namespace corvane::airplay {

/// How long the sender waits for things.
struct Timing {
    using Milliseconds = std::chrono::milliseconds;

    /// For a connection to open, and for each reply.
    Milliseconds request{10'000};
    /// For the reply to TEARDOWN, which changes nothing.
    Milliseconds teardown{2'000};
    /// For another process to let go of the clock ports.
    Milliseconds clock_ports{1'500};
    /// For a clock to be heard often enough.
    Milliseconds clock{5'000};
    /// Between keep-alives.
    Milliseconds keep_alive{2'000};
    /// For a receiver to take an audio packet.
    Milliseconds audio_write{5'000};
};

} // namespace corvane::airplay
