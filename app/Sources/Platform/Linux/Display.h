#pragma once

#include <QString>

#include <optional>

namespace larkmoor {

/// Why no window can be shown, in a sentence for the terminal. Ask before making the QApplication, which aborts.
std::optional<QString> displayProblem();

/// The windowing system for Qt where it should not choose by itself: X11 wherever an X server answers, even in a
/// Wayland session, since placing the popover at its icon and the volume keys need it. None where the user has chosen.
std::optional<QString> preferredPlatform();

} // namespace larkmoor
