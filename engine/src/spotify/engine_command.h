#pragma once

#include <cstdint>

namespace corvane::spotify {

/// What the serve loop asks of the session task.
struct EngineCommand {
    enum class Kind { Play, Pause, Next, Previous, Seek, SetShuffle, SetRepeat, SignIn, SignOut, Shutdown };
    using enum Kind;

    Kind kind;
    /// For `Seek`.
    std::uint32_t position_ms = 0;
    /// For `SetShuffle` and `SetRepeat`.
    bool enabled = false;

    bool operator==(const EngineCommand&) const = default;
};

} // namespace corvane::spotify
