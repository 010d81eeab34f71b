#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// The mark inside a view: connected, or with the taller wave of playback.
class LarkmoorMark : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool playing MEMBER playing_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)

public:
    using PaintedItem::PaintedItem;

    void paint(QPainter* painter) override;

private:
    bool playing_ = false;
    QColor color_;
};

} // namespace larkmoor
