#pragma once

#include "MenuBarUI/LarkmoorMarkState.h"

#include <QColor>
#include <QImage>

namespace larkmoor::LarkmoorMenuBarIcon {

/// The mark in `ink` on a transparent square of `pixelSide` pixels. Each image is drawn once and kept.
/// Main thread only.
QImage image(LarkmoorMarkState state, int pixelSide, const QColor& ink);

/// The same while its wave is on the way to the state's own amplitude. Those images are not kept.
QImage image(LarkmoorMarkState state, double amplitude, int pixelSide, const QColor& ink);

} // namespace larkmoor::LarkmoorMenuBarIcon
