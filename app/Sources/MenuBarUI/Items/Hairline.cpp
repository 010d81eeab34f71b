/*
 * Fills a strip along the item's top whose thickness follows the painter's device scale.
 */
#include "MenuBarUI/Items/Hairline.h"

#include "MenuBarUI/Drawing/Shapes.h"

#include <QPainter>

namespace larkmoor {

void Hairline::paint(QPainter* painter) {
    painter->fillRect(QRectF(0, 0, width(), hairlineWidth(painter->deviceTransform().m11())), color_);
}

} // namespace larkmoor
