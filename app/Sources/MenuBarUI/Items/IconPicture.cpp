/*
 * Paints the icon's shadow and then its picture over it, both sized from the width that the inset
 * leaves.
 */
#include "MenuBarUI/Items/IconPicture.h"

#include "MenuBarUI/Drawing/Shapes.h"
#include "MenuBarUI/LarkmoorIconArtwork.h"

#include <QPainter>

namespace larkmoor {

void IconPicture::paint(QPainter* painter) {
    const double side = width() - 2 * inset_;
    if (side <= 0) {
        return;
    }
    const QColor shadowInk(4, 20, 40, qRound(0.28 * 255));
    painter->translate(inset_, inset_);
    drawShadow(*painter, LarkmoorIconArtwork::mask(side), shadowInk, side * 0.045, side * 0.02);
    // The artwork is requested in device pixels: 64 points at a scale of 1.5 take 96.
    const int pixelSide = qRound(side * painter->deviceTransform().m11());
    painter->drawImage(QRectF(0, 0, side, side),
                       LarkmoorIconArtwork::image(dark_ ? Appearance::dark : Appearance::light, pixelSide));
}

} // namespace larkmoor
