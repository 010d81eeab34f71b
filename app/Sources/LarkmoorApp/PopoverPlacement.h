#pragma once

#include <QRect>

namespace larkmoor {

/// The top left corner of a popover: centred below an anchor in the upper half of the screen, above one in the
/// lower half, and moved into `available`, the screen without its panels. One too large keeps that corner in view.
QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available);

/// The largest a popover at that anchor may be: within `available`, and on the side of the anchor where it opens, so
/// that it never covers the panel that it opened from.
QSize popoverRoom(const QRect& anchor, const QRect& available);

/// Where tray items sit on a screen: at the right end of a panel along the top or bottom edge, at the lower end of
/// one at a side, or in the top right corner where no panel reserves room. `available` is the screen without panels.
QRect trayEnd(const QRect& screen, const QRect& available);

} // namespace larkmoor
