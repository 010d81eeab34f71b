#pragma once

#include "MenuBarUI/Appearance.h"

#include <QImage>
#include <QPainterPath>

class QPainter;

namespace larkmoor {

/// From back to front.
enum class LarkmoorIconLayer { background, sun, sea };

/// The application icon: a seascape by day (light) or by night (dark).
namespace LarkmoorIconArtwork {

/// Draws one layer, uncut, on a canvas of 1024 by 1024 units.
void draw(LarkmoorIconLayer layer, Appearance appearance, QPainter& painter);
/// Draws the whole icon on that canvas, and erases what lies outside its outline.
void drawIcon(Appearance appearance, QPainter& painter);

/// The icon, `pixelSide` pixels square and transparent outside its outline. Null unless the side is positive.
QImage image(Appearance appearance, int pixelSide);

/// The superellipse that the icon is cut to, filling a square `extent` wide.
QPainterPath mask(double extent);

} // namespace LarkmoorIconArtwork
} // namespace larkmoor
