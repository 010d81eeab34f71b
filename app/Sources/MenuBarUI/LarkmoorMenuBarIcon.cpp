#include "MenuBarUI/LarkmoorMenuBarIcon.h"

#include "MenuBarUI/Drawing/CrossingCurve.h"

#include <QPainter>

#include <map>
#include <tuple>

namespace larkmoor::LarkmoorMenuBarIcon {

QImage image(LarkmoorMarkState state, int pixelSide, const QColor& ink) {
    static std::map<std::tuple<LarkmoorMarkState, int, QRgb>, QImage> cache;
    QImage& mark = cache[{state, pixelSide, ink.rgba()}];
    if (mark.isNull() && pixelSide > 0) {
        mark = QImage(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        CrossingCurve::of(state).draw(painter, pixelSide, ink);
    }
    return mark;
}

} // namespace larkmoor::LarkmoorMenuBarIcon
