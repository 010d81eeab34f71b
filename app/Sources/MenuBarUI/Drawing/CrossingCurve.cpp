/*
 * Maps a mark state to the look of its wave and paints that wave. Coordinates lie on an 18 by 18
 * grid with the wave's axis at y = 9, and draw() scales them to the wanted size.
 */
#include "MenuBarUI/Drawing/CrossingCurve.h"

#include "MenuBarUI/Drawing/Shapes.h"

#include <QPainter>
#include <QPainterPath>

namespace larkmoor {

CrossingCurve CrossingCurve::of(LarkmoorMarkState state) {
    switch (state) {
    // Fields not named keep their defaults, so idle differs from connected in opacity alone.
    case LarkmoorMarkState::idle: return {.opacity = 0.4};
    case LarkmoorMarkState::connecting: return {.dashes = {3.0, 2.4}, .opacity = 0.75};
    case LarkmoorMarkState::playing: return {.amplitude = 3.9, .lineWidth = 1.7};
    case LarkmoorMarkState::issue: return {.dashes = {6.6, 3.2}};
    case LarkmoorMarkState::connected: break;
    }
    return {};
}

void CrossingCurve::draw(QPainter& painter, double size, const QColor& ink) const {
    QPainterPath wave({1.65, 9});
    // The crest reaches three quarters of the amplitude: 2.4 puts the top at y = 7.2.
    wave.cubicTo({4.2, 9 - amplitude}, {6.45, 9 - amplitude}, {9, 9});
    wave.cubicTo({11.55, 9 + amplitude}, {13.8, 9 + amplitude}, {16.35, 9});

    const double unit = size / 18;
    QPen pen(ink, lineWidth * unit, Qt::SolidLine, Qt::RoundCap);
    pen.setDashPattern(dashPattern(dashes, lineWidth));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // The path is scaled rather than the painter, which is why the pen's width is multiplied by
    // `unit` too.
    painter.strokePath(QTransform::fromScale(unit, unit).map(wave), pen);
    painter.restore();
}

} // namespace larkmoor
