/*
 * Turns what a subclass paints into a scene graph image. A changed property, size or pixel ratio
 * requests an update, upon which Qt calls updatePaintNode to paint a new picture.
 */
#include "MenuBarUI/Items/PaintedItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtMath>

namespace larkmoor {

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag Qt would not call updatePaintNode.
    setFlag(ItemHasContents);
    connect(this, &PaintedItem::changed, this, &QQuickItem::update);
}

void PaintedItem::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) {
        update();
    }
}

void PaintedItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged) {
        update();
    }
}

QSGNode* PaintedItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    delete old;
    if (size().isEmpty()) {
        return nullptr;
    }
    const double scale = window()->effectiveDevicePixelRatio();
    // Rounded up so that no partly covered pixel is lost: 10.5 points at 1.25 are 13.125, so 14
    // pixels.
    QImage picture(qCeil(width() * scale), qCeil(height() * scale), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        paint(&painter);
    }
    QSGImageNode* node = window()->createImageNode();
    node->setTexture(window()->createTextureFromImage(picture));
    node->setOwnsTexture(true);
    node->setSourceRect(picture.rect());
    // Sized from the picture, not the item, to avoid stretching: those 14 pixels span 11.2 points.
    node->setRect({{}, QSizeF(picture.size()) / scale});
    return node;
}

} // namespace larkmoor
