#pragma once

#include "Async/Stream.h"

namespace larkmoor {

/// The desktop's light or dark setting. For the event loop's thread.
class DesktopTheme {
public:
    virtual ~DesktopTheme() = default;

    /// Whether it is dark: now, then at every change.
    virtual Stream<bool>& darkness() = 0;
};

} // namespace larkmoor
