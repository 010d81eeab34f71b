#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// A continuous rounded rectangle with a hairline border, a ring and a shadow. The last two need room: the shape
/// lies `inset` points within the item.
class RoundedShape : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(double inset MEMBER inset_ NOTIFY changed)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(QColor border MEMBER border_ NOTIFY changed)
    Q_PROPERTY(QColor ring MEMBER ring_ NOTIFY changed)
    Q_PROPERTY(double ringWidth MEMBER ringWidth_ NOTIFY changed)
    Q_PROPERTY(QColor shadow MEMBER shadow_ NOTIFY changed)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius_ NOTIFY changed)
    Q_PROPERTY(double shadowOffset MEMBER shadowOffset_ NOTIFY changed)

public:
    using PaintedItem::PaintedItem;

    void paint(QPainter* painter) override;

private:
    double inset_ = 0;
    double radius_ = 0;
    QColor color_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    QColor ring_ = Qt::transparent;
    double ringWidth_ = 3;
    QColor shadow_ = Qt::transparent;
    double shadowRadius_ = 1;
    double shadowOffset_ = 1;
};

} // namespace larkmoor
