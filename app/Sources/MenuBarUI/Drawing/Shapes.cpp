/*
 * Provides outlines and painting helpers for rounded shapes, hairlines and soft shadows. The
 * border is the area between two rounded rectangles, one inset in the other. A shadow is made by
 * painting the shape into an alpha mask, blurring that mask in two passes, tinting it and drawing
 * it back under the painter's transform. Line widths and blur resolution follow the painter's
 * device scale.
 */
#include "MenuBarUI/Drawing/Shapes.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace larkmoor {
namespace {

double deviceScale(const QPainter& painter) {
    // The horizontal scale factor, which stands for both directions.
    return painter.deviceTransform().m11();
}

std::vector<float> gaussianKernel(double deviation) {
    // Weights beyond 2.5 deviations are dropped. A deviation of 2.4 gives a reach of 6 and 13
    // weights.
    const int reach = static_cast<int>(std::ceil(2.5 * deviation));
    std::vector<float> kernel;
    for (int distance = -reach; distance <= reach; ++distance) {
        kernel.push_back(std::exp(-distance * distance / (2 * deviation * deviation)));
    }
    const float total = std::reduce(kernel.begin(), kernel.end());
    for (float& weight : kernel) {
        // The weights then add up to one, so the inside of a large shape keeps its full alpha.
        weight /= total;
    }
    return kernel;
}

/// Blurs the rows of an alpha mask and transposes it, so that two passes blur both ways.
QImage blurredAndTransposed(const QImage& mask, const std::vector<float>& kernel) {
    QImage result(mask.size().transposed(), QImage::Format_Alpha8);
    uchar* const target = result.bits();
    const qsizetype stride = result.bytesPerLine();
    const int reach = static_cast<int>(kernel.size() / 2);
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            // Pixels beyond the row's ends count as transparent, since the weights are not
            // rescaled there.
            for (int source = std::max(0, x - reach); source <= std::min(width - 1, x + reach); ++source) {
                sum += row[source] * kernel[source - x + reach];
            }
            // Column x of the mask becomes row x of the result, hence the stride on x.
            target[x * stride + y] = static_cast<uchar>(std::lround(sum));
        }
    }
    return result;
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // Caps the radius at half the shorter side, so an oversized radius gives a capsule or circle.
    radius = std::min(radius, limit);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    // One cubic per corner that starts earlier than the circular arc and meets it on the diagonal. As room runs
    // out it turns into that arc, so that capsules and circles come out true.
    const double reach = std::min(1.3 * radius, limit);
    // Solved so that the curve's midpoint lies on the circular arc. Radius 10 with ample room
    // gives reach 13 and handle about 3.48; with a limit of 10 they are 10 and about 4.48, the
    // usual cubic for a quarter circle.
    const double handle = (8 * (1 - std::sqrt(0.5)) * radius - reach) / 3;
    // `back` and `onward` are unit vectors from the corner's tip along the side it arrives by and
    // the side it leaves by.
    const auto corner = [&](QPointF tip, QPointF back, QPointF onward) {
        path.lineTo(tip + back * reach);
        path.cubicTo(tip + back * handle, tip + onward * handle, tip + onward * reach);
    };
    path.moveTo(rect.left() + reach, rect.top());
    corner(rect.topRight(), {-1, 0}, {0, 1});
    corner(rect.bottomRight(), {0, -1}, {-1, 0});
    corner(rect.bottomLeft(), {1, 0}, {0, -1});
    corner(rect.topLeft(), {0, 1}, {1, 0});
    path.closeSubpath();
    return path;
}

QList<double> dashPattern(QList<double> lengths, double lineWidth) {
    for (double& length : lengths) {
        length /= lineWidth;
    }
    return lengths;
}

double hairlineWidth(double deviceScale) {
    return std::max(0.5, 1 / deviceScale);
}

void drawHairlineBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    // Filled as a ring: QPainter strokes one-pixel lines with a coarser rasteriser.
    const double width = hairlineWidth(deviceScale(painter));
    QPainterPath ring = continuousRoundedRect(rect, radius);
    // The path's default odd-even rule leaves the inner shape empty. If the radius is no larger
    // than the width, the inner shape has square corners.
    ring.addPath(continuousRoundedRect(rect.adjusted(width, width, -width, -width), radius - width));
    painter.fillPath(ring, color);
}

void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double offset) {
    // A wide blur has no detail to lose, so it is computed at a lower resolution.
    const double scale = std::min(deviceScale(painter), 3 / radius);
    // Matches the blur below: 2.5 deviations of 0.8 times the radius reach 2 radii, so the shadow
    // is not cut off.
    const double margin = 2 * radius;
    const QRect area = shape.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    QImage mask(area.size() * scale, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter masker(&mask);
        masker.setRenderHint(QPainter::Antialiasing);
        // Maps `area` onto the whole mask, so the shape can be painted in its own coordinates at
        // the reduced scale.
        masker.setWindow(area);
        masker.fillPath(shape, Qt::black);
    }
    const auto kernel = gaussianKernel(0.8 * radius * scale);
    // The second pass transposes back, which restores the mask's orientation.
    QImage shadow = blurredAndTransposed(blurredAndTransposed(mask, kernel), kernel)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tinter(&shadow);
        // Replaces the mask's colour while multiplying in its alpha, so the blur stays as the
        // tint's transparency.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(shadow.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area).translated(0, offset), shadow);
    painter.restore();
}

} // namespace larkmoor
