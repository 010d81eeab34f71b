#pragma once

#include "base/log.h"
#include "base/thread.h"

namespace corvane::airplay {

/// Starts a thread that the sender cannot do without: failing to stops the program.
inline std::jthread spawn(std::string name, std::string_view role, std::move_only_function<void()> body) {
    auto thread = base::start_thread(std::move(name), std::move(body));
    if (!thread) {
        base::panic(fmt::format("spawn {}", role));
    }
    return std::move(*thread);
}

} // namespace corvane::airplay
