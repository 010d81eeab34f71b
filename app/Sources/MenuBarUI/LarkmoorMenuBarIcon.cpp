/*
 * Draws the mark from a CrossingCurve, keeping resting images in a cache and drawing those in
 * mid-movement afresh.
 */
#include "MenuBarUI/LarkmoorMenuBarIcon.h"

#include "MenuBarUI/Drawing/CrossingCurve.h"

#include <QPainter>

#include <map>
#include <tuple>

namespace larkmoor::LarkmoorMenuBarIcon {
namespace {

QImage drawn(const CrossingCurve& curve, int pixelSide, const QColor& ink) {
    QImage mark(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    if (!mark.isNull()) {
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        curve.draw(painter, pixelSide, ink);
    }
    return mark;
}

} // namespace

QImage image(LarkmoorMarkState state, int pixelSide, const QColor& ink) {
    static std::map<std::tuple<LarkmoorMarkState, int, QRgb>, QImage> cache;
    // A new key inserts a null image, which marks it as not yet drawn. A side of 0 stays null and
    // is tried again on each call.
    QImage& mark = cache[{state, pixelSide, ink.rgba()}];
    if (mark.isNull()) {
        mark = drawn(CrossingCurve::of(state), pixelSide, ink);
    }
    return mark;
}

QImage image(LarkmoorMarkState state, double amplitude, int pixelSide, const QColor& ink) {
    CrossingCurve curve = CrossingCurve::of(state);
    // exchange stores the given amplitude in the curve and returns the state's own, so one line
    // both sets and compares.
    const bool isAtRest = qFuzzyCompare(std::exchange(curve.amplitude, amplitude), amplitude);
    return isAtRest ? image(state, pixelSide, ink) : drawn(curve, pixelSide, ink);
}

} // namespace larkmoor::LarkmoorMenuBarIcon
