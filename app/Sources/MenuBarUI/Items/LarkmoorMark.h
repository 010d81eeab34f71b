#pragma once

#include "MenuBarUI/Drawing/MarkAnimation.h"
#include "MenuBarUI/Items/PaintedItem.h"

namespace larkmoor {

/// The mark inside a view, `size` points square.
class LarkmoorMark : public PaintedItem {
    Q_OBJECT
    /// The name of a LarkmoorMarkState; "connected" unless set.
    Q_PROPERTY(QString markState READ markState WRITE setMarkState NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(double size READ width WRITE setSide NOTIFY widthChanged)

public:
    using PaintedItem::PaintedItem;

    QString markState() const;
    void setMarkState(const QString& name);
    void setSide(double side) { setImplicitSize(side, side); }
    void paint(QPainter* painter) override;

private:
    QColor color_;
    MarkAnimation mark_{LarkmoorMarkState::connected, [this] { Q_EMIT changed(); }};
};

} // namespace larkmoor
