#pragma once

#include <cstdint>

namespace corvane::spotify {

/// What the serve loop asks of the session task.
struct EngineCommand {
    /// `Rewind` takes the player back from where it has got by `position_ms`: audio that it made and nobody heard.
    enum class Kind { Play, Pause, Next, Previous, Seek, SetShuffle, SetRepeat, SignIn, SignOut, Shutdown, Rewind };
    using enum Kind;

    Kind kind;
    /// For `Seek` and `Rewind`.
    std::uint32_t position_ms = 0;
    /// For `SetShuffle` and `SetRepeat`.
    bool enabled = false;

    bool operator==(const EngineCommand&) const = default;
};

} // namespace corvane::spotify
