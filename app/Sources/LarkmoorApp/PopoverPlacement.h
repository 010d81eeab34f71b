#pragma once

#include <QRect>

namespace larkmoor {

/// The top left corner of a popover: centred below an anchor in the upper half of the screen, above one in the
/// lower half, and moved into `available`, the screen without its panels. One too large keeps that corner in view.
QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available);

} // namespace larkmoor
