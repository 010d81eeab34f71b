#pragma once

#include "MenuBarUI/LarkmoorMarkState.h"

#include <QList>

class QColor;
class QPainter;

namespace larkmoor {

/// The mark's one wave-shaped stroke. Lengths are in eighteenths of its side.
struct CrossingCurve {
    double amplitude = 2.4;
    double lineWidth = 1.6;
    QList<double> dashes;
    double opacity = 1;

    static CrossingCurve of(LarkmoorMarkState state);

    /// Draws the mark `size` points square at the painter's origin.
    void draw(QPainter& painter, double size, const QColor& ink) const;
};

} // namespace larkmoor
