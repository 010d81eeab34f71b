#pragma once

#include "base/async/runtime.h"

namespace corvane::spotify {

/// Whether the device is in Spotify's list, judged by how long its dealer has been down.
class Registration {
public:
    enum class Change { None, Listed, Lapsed, Lost };

    static constexpr std::chrono::seconds lapses_after{5};
    static constexpr std::chrono::seconds lost_after{60};

    /// A dealer that never connects has been down since `start`.
    explicit Registration(base::Instant start) : dealer_down_since_(start) {}

    Change observe(bool dealer_connected, base::Instant now) {
        if (dealer_connected) {
            dealer_down_since_.reset();
            return std::exchange(listed_, true) ? Change::None : Change::Listed;
        }
        dealer_down_since_ = dealer_down_since_.value_or(now);
        const base::Duration down = now - *dealer_down_since_;
        if (down >= lost_after) {
            return Change::Lost;
        }
        return down >= lapses_after && std::exchange(listed_, false) ? Change::Lapsed : Change::None;
    }

private:
    std::optional<base::Instant> dealer_down_since_;
    bool listed_ = false;
};

} // namespace corvane::spotify
