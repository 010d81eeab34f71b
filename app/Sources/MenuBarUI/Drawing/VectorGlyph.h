#pragma once

#include <QPainterPath>
#include <QString>

#include <vector>

class QColor;
class QPainter;

namespace larkmoor {

/// A monochrome icon on a square design grid.
struct VectorGlyph {
    struct Element {
        QPainterPath path;
        /// Zero fills the path; anything else strokes it.
        double lineWidth = 0;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        Qt::PenCapStyle cap = Qt::RoundCap;
        /// Lengths on and off in turn; none for a solid line.
        QList<double> dashes;
    };

    double box = 0;
    std::vector<Element> elements;

    /// Draws the glyph `size` points wide at the painter's origin.
    void draw(QPainter& painter, double size, const QColor& color) const;
};

namespace Glyph {

/// The catalogue's glyph of that name, or null.
const VectorGlyph* named(const QString& name);

} // namespace Glyph
} // namespace larkmoor
