#pragma once

#include <QColor>
#include <QQuickItem>

class QPainter;

namespace larkmoor {

/// An item drawn with an antialiasing QPainter, again whenever one of its properties changes.
///
/// Unlike QQuickPaintedItem it never stretches its picture, which at scales like 125 % drops rows out of text.
class PaintedItem : public QQuickItem {
    Q_OBJECT

public:
    explicit PaintedItem(QQuickItem* parent = nullptr);

    virtual void paint(QPainter* painter) = 0;

Q_SIGNALS:
    void changed();

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
};

} // namespace larkmoor
