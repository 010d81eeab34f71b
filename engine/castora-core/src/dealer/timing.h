#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace castora_core::dealer::timing {

constexpr std::chrono::seconds ping_interval{30};
constexpr std::chrono::seconds pong_timeout{3};
constexpr std::chrono::seconds close_timeout{3};
constexpr std::chrono::seconds url_timeout{10};
constexpr std::chrono::seconds connect_timeout{10};
constexpr std::chrono::seconds retry_base{1};
constexpr std::chrono::seconds retry_max{10};
/// A connection that ends sooner counts as a failed attempt.
constexpr std::chrono::seconds stable_after{10};

/// The wait after that many failures in a row: 1, 2, 4, 8, 10, 10 ... seconds.
constexpr std::chrono::seconds retry_delay(std::uint64_t failures) {
    return std::min(retry_base * (1 << (std::clamp<std::uint64_t>(failures, 1, 17) - 1)), retry_max);
}

} // namespace castora_core::dealer::timing
