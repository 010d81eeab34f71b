#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// A glyph of the catalogue, as wide as the item.
class VectorIcon : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString glyph MEMBER glyph_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(double size READ width WRITE setSide NOTIFY widthChanged)

public:
    using PaintedItem::PaintedItem;

    void setSide(double side) { setImplicitSize(side, side); }
    void paint(QPainter* painter) override;

private:
    QString glyph_;
    QColor color_;
};

} // namespace larkmoor
