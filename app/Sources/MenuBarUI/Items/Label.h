#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <utility>

namespace larkmoor {

/// Text that is never read as markup, at any fractional size, with an optional run in another colour and weight.
/// It is one line cut to its width unless it `wraps`.
class Label : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text_ NOTIFY changed)
    Q_PROPERTY(double size MEMBER size_ NOTIFY changed)
    Q_PROPERTY(int weight MEMBER weight_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(double tracking MEMBER tracking_ NOTIFY changed)
    Q_PROPERTY(double lineSpacing MEMBER lineSpacing_ NOTIFY changed)
    Q_PROPERTY(bool wraps MEMBER wraps_ NOTIFY changed)
    Q_PROPERTY(Qt::TextElideMode elide MEMBER elide_ NOTIFY changed)
    Q_PROPERTY(Qt::Alignment alignment MEMBER alignment_ NOTIFY changed)
    Q_PROPERTY(bool monospaced MEMBER monospaced_ NOTIFY changed)
    Q_PROPERTY(bool monospacedDigits MEMBER monospacedDigits_ NOTIFY changed)
    Q_PROPERTY(int runStart MEMBER runStart_ NOTIFY changed)
    Q_PROPERTY(int runLength MEMBER runLength_ NOTIFY changed)
    Q_PROPERTY(QColor runColor MEMBER runColor_ NOTIFY changed)
    Q_PROPERTY(int runWeight MEMBER runWeight_ NOTIFY changed)

public:
    explicit Label(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void layOut();
    void breakLines(const QString& text, double width);
    void placeLines(double indent, double baseline, double pitch);
    /// The highest and lowest ink of the lines as they are placed, in layout units from the top of the box: the first
    /// is at most 0, the second at least 0.
    std::pair<double, double> inkReach() const;
    QList<QTextLayout::FormatRange> formats(const QString& text) const;
    double digitMargin(const QString& text, int index) const;

    QString text_;
    double size_ = 12;
    int weight_ = QFont::Normal;
    QColor color_;
    double tracking_ = 0;
    double lineSpacing_ = 0;
    bool wraps_ = false;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool monospaced_ = false;
    bool monospacedDigits_ = false;
    int runStart_ = 0;
    int runLength_ = 0;
    QColor runColor_;
    int runWeight_ = QFont::Normal;
    QTextLayout layout_;
    /// The glyphs with their colours, only while some marks had to be moved apart.
    QList<std::pair<QGlyphRun, QColor>> stackedRuns_;
};

} // namespace larkmoor
