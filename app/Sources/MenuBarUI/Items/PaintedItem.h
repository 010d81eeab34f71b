#pragma once

#include <QQuickPaintedItem>

namespace larkmoor {

/// An antialiased item that repaints whenever one of its properties changes.
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit PaintedItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {
        setAntialiasing(true);
        connect(this, &PaintedItem::changed, this, [this] { update(); });
    }

Q_SIGNALS:
    void changed();
};

} // namespace larkmoor
