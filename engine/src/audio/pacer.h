#pragma once

#include "base/async/runtime.h"

namespace corvane::audio {

/// Spaces out audio that nobody consumes at the speed at which it would have played.
class Pacer {
public:
    /// When a buffer of that length, handed over at `now`, has played.
    base::Instant deadline(base::Instant now, base::Duration length) {
        // Every sleep ends a little late and decoding takes time, so counting from `now` would drift.
        // Only a real gap starts the count again, instead of a race to catch up.
        constexpr std::chrono::milliseconds longest_lag{250};
        const bool continues = last_ && now - *last_ <= longest_lag;
        last_ = (continues ? *last_ : now) + length;
        return *last_;
    }

    void restart() { last_.reset(); }

private:
    std::optional<base::Instant> last_;
};

} // namespace corvane::audio
