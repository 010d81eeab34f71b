#pragma once

#include <QString>
#include <QWindow>

#include <optional>

namespace larkmoor {

/// Why no window can be shown, in a sentence for the terminal. Ask before making the QApplication, which aborts.
std::optional<QString> displayProblem();

/// The windowing system for Qt where it should not choose by itself: X11 wherever an X server answers, even in a
/// Wayland session, since placing the popover at its icon and the volume keys need it. None where the user has chosen.
std::optional<QString> preferredPlatform();

/// Whether the desktop says it is GNOME, or one built on it.
bool isGnomeDesktop();

/// How the popover is to be marked for the window manager, once the QApplication is made. A Wayland compositor's
/// window manager for its X server shows a tool window by the corner of the shadow that it draws around it, and often
/// without what it holds; a dialog it shows where it asked to be. GNOME's keeps a dialog in its task lists.
Qt::WindowType popoverWindowType();

/// Keeps a window off taskbars and pagers, for one that is not yet shown. Only X11 window managers are told; they
/// read it as the window maps, so it is asked again before each showing of a window that was destroyed meanwhile.
void keepOffTaskbars(QWindow& window);

} // namespace larkmoor
