/*
 * Paints a rounded rectangle from back to front: shadow, fill, hairline border and ring.
 */
#include "MenuBarUI/Items/RoundedShape.h"

#include "MenuBarUI/Drawing/Shapes.h"

#include <QPainter>

namespace larkmoor {

void RoundedShape::paint(QPainter* painter) {
    // Shadow and ring need this inset, as the picture ends at the item's edge.
    const QRectF rect = boundingRect().adjusted(inset_, inset_, -inset_, -inset_);
    if (rect.isEmpty()) {
        return;
    }
    const QPainterPath shape = continuousRoundedRect(rect, radius_);
    if (shadow_.alpha() > 0) {
        drawShadow(*painter, shape, shadow_, shadowRadius_, shadowOffset_);
    }
    painter->fillPath(shape, color_);
    drawHairlineBorder(*painter, rect, radius_, border_);
    if (ring_.alpha() > 0) {
        // The stroke straddles the outline, so half its width lies outside.
        painter->strokePath(shape, QPen(ring_, ringWidth_));
    }
}

} // namespace larkmoor
