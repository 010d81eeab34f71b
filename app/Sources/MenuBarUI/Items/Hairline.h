#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// The finest line the screen can show, along the item's top edge.
class Hairline : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)

public:
    using PaintedItem::PaintedItem;

    void paint(QPainter* painter) override;

private:
    QColor color_;
};

} // namespace larkmoor
