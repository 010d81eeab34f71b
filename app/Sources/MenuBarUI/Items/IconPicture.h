#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// The application icon over its shadow, `inset` points within the item.
class IconPicture : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool dark MEMBER dark_ NOTIFY changed)
    Q_PROPERTY(double inset MEMBER inset_ NOTIFY changed)

public:
    using PaintedItem::PaintedItem;

    void paint(QPainter* painter) override;

private:
    bool dark_ = false;
    double inset_ = 0;
};

} // namespace larkmoor
