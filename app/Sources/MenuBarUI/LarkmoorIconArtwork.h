#pragma once

#include "MenuBarUI/Appearance.h"

#include <QImage>
#include <QPainterPath>

/// The application icon: a seascape by day (light) or by night (dark).
namespace larkmoor::LarkmoorIconArtwork {

/// The icon, `pixelSide` pixels square and transparent outside its outline. Null unless the side is positive.
QImage image(Appearance appearance, int pixelSide);

/// The superellipse that the icon is cut to, filling a square `extent` wide.
QPainterPath mask(double extent);

} // namespace larkmoor::LarkmoorIconArtwork
