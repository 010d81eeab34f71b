#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace larkmoor {

/// A rounded rectangle whose curvature builds up gradually, where a circular corner would start with a kink.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

/// Dash lengths as a QPen wants them: in widths of its line.
QList<double> dashPattern(QList<double> lengths, double lineWidth);

/// Half a point, or one device pixel where that is wider.
double hairlineWidth(double deviceScale);

/// Draws a hairline just inside the edge of `continuousRoundedRect(rect, radius)`.
void drawHairlineBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

/// Draws the blurred shadow of `shape`, moved down by `offset`. It reaches about twice `radius` beyond the shape.
void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double offset);

} // namespace larkmoor
