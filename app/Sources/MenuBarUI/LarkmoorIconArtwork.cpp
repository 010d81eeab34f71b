/*
 * Paints a seascape in a fixed space of 1024 units, back to front, so a later step covers an
 * earlier one. The appearance picks the gradient stops, while the shapes and stop offsets are the
 * same by day and by night. A single layer is left uncut; the whole icon adds the horizon and the
 * rim, then erases the corners last. The superellipse serves both as the rim's path and as the
 * cutting edge.
 */
#include "MenuBarUI/LarkmoorIconArtwork.h"

#include <QPainter>

#include <cmath>
#include <numbers>
#include <vector>

namespace larkmoor::LarkmoorIconArtwork {
namespace {

struct IconStop {
    double offset;
    QRgb ink;
    float opacity;
};
using Stops = std::vector<IconStop>;

struct Scene {
    Stops sky, glow, sun, sea, streaks, horizon, rim;
};

Scene day() {
    return {
        .sky = {{0, 0x7EC4E8, 1}, {0.57, 0x3E9CC2, 1}, {1, 0x2F8DB8, 1}},
        .glow = {{0, 0xFFFFFF, 0.5}, {0.44, 0xFFFFFF, 0.16}, {0.72, 0xFFFFFF, 0.05}, {1, 0xFFFFFF, 0}},
        .sun = {{0, 0xFFFFFF, 1}, {0.5, 0xF1F8FB, 1}, {1, 0xDCEEF7, 1}},
        .sea = {{0, 0x007EAD, 1}, {1, 0x002B54, 1}},
        .streaks = {{0, 0x5AB1DF, 0.35}, {0.5, 0xEEF6F9, 1}, {1, 0x5AB1DF, 0.35}},
        .horizon = {{0, 0xFFFFFF, 0}, {0.5, 0xFFFFFF, 0.75}, {1, 0xFFFFFF, 0}},
        .rim = {{0, 0xFFFFFF, 0.62}, {0.22, 0xFFFFFF, 0.16}, {0.6, 0xFFFFFF, 0}, {1, 0xFFFFFF, 0.14}},
    };
}

Scene night() {
    return {
        .sky = {{0, 0x0E3A6C, 1}, {0.57, 0x002B54, 1}, {1, 0x00244A, 1}},
        .glow = {{0, 0x5AB1DF, 0.6}, {0.44, 0x5AB1DF, 0.3}, {0.72, 0x5AB1DF, 0.07}, {1, 0x5AB1DF, 0}},
        .sun = {{0, 0xF4F7FB, 1}, {0.5, 0xE4ECF5, 1}, {1, 0xC9D8EA, 1}},
        .sea = {{0, 0x001837, 1}, {1, 0x000B20, 1}},
        .streaks = {{0, 0x5AB1DF, 0.3}, {0.5, 0x8FCBEE, 1}, {1, 0x5AB1DF, 0.3}},
        .horizon = {{0, 0x8FCBEE, 0}, {0.5, 0xBFE3F7, 0.7}, {1, 0x8FCBEE, 0}},
        .rim = {{0, 0xFFFFFF, 0.34}, {0.22, 0xFFFFFF, 0.08}, {0.6, 0xFFFFFF, 0}, {1, 0xFFFFFF, 0.1}},
    };
}

Scene sceneFor(Appearance appearance) {
    return appearance == Appearance::dark ? night() : day();
}

constexpr int side = 1024;
constexpr QRect canvas(0, 0, side, side);
constexpr QRectF seaLines[] = {{0, 651, side, 22}, {0, 752, side, 34}, {0, 877, side, 48}};

QBrush brush(QGradient gradient, const Stops& stops) {
    for (const IconStop& stop : stops) {
        // QColor ignores the alpha bits of a QRgb and starts opaque, so the stop's opacity is
        // applied separately.
        QColor color(stop.ink);
        color.setAlphaF(stop.opacity);
        gradient.setColorAt(stop.offset, color);
    }
    return gradient;
}

// Takes a QRectF because its bottom is top plus height: the canvas ends at 1024, where a QRect
// would report 1023.
QBrush downwards(const QRectF& area, const Stops& stops) {
    return brush(QLinearGradient(area.topLeft(), area.bottomLeft()), stops);
}

QBrush across(const QRectF& area, const Stops& stops) {
    return brush(QLinearGradient(area.topLeft(), area.topRight()), stops);
}

void drawBackground(QPainter& painter, const Scene& scene) {
    painter.fillRect(canvas, downwards(canvas, scene.sky));
    // The centre lies at 0.57 × 1024 = 583.68, level with the sky's middle stop and just above the
    // sea's edge at 584.
    painter.fillRect(canvas, brush(QRadialGradient(512, 583.68, 512), scene.glow));
}

void drawSun(QPainter& painter, const Scene& scene) {
    // The disc spans 360 to 808, so its centre is at 584 and the sea covers its lower half.
    const QRectF disc(288, 360, 448, 448);
    QPainterPath outline;
    outline.addEllipse(disc);
    painter.fillPath(outline, downwards(disc, scene.sun));
}

void drawSea(QPainter& painter, const Scene& scene) {
    const QRectF sea(0, 584, side, 440);
    // At 0.88 the sun's lower half still shows faintly through the water. The opacity returns to 1
    // before the streaks, whose stops carry their own.
    painter.setOpacity(0.88);
    painter.fillRect(sea, downwards(sea, scene.sea));
    painter.setOpacity(1);
    for (const QRectF& line : seaLines) {
        painter.fillRect(line, across(line, scene.streaks));
    }
}

void drawHorizon(QPainter& painter, const Scene& scene) {
    const QRectF horizon(0, 581, side, 6);
    painter.fillRect(horizon, across(horizon, scene.horizon));
}

void drawRim(QPainter& painter, const Scene& scene) {
    // The pen straddles the outline: 6 of its 12 units fall outside, and eraseOutside removes
    // them.
    painter.strokePath(mask(side), QPen(downwards(canvas, scene.rim), 12));
}

/// QPainter's clips are not antialiased, so the corners are erased instead.
void eraseOutside(QPainter& painter) {
    // A path fills by the odd-even rule. With a larger square around the mask, the inside counts
    // twice and stays, and the outside is erased.
    QPainterPath outside = mask(side);
    outside.addRect(canvas.adjusted(-side, -side, side, side));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

} // namespace

void draw(LarkmoorIconLayer layer, Appearance appearance, QPainter& painter) {
    const Scene scene = sceneFor(appearance);
    switch (layer) {
    case LarkmoorIconLayer::background: drawBackground(painter, scene); break;
    case LarkmoorIconLayer::sun: drawSun(painter, scene); break;
    case LarkmoorIconLayer::sea: drawSea(painter, scene); break;
    }
}

void drawIcon(Appearance appearance, QPainter& painter) {
    for (const auto layer : {LarkmoorIconLayer::background, LarkmoorIconLayer::sun, LarkmoorIconLayer::sea}) {
        draw(layer, appearance, painter);
    }
    const Scene scene = sceneFor(appearance);
    drawHorizon(painter, scene);
    drawRim(painter, scene);
    eraseOutside(painter);
}

QImage image(Appearance appearance, int pixelSide) {
    if (pixelSide <= 0) {
        return {};
    }
    QImage icon(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales the drawing to the image: at 256 pixels, 4 units make one pixel.
    painter.setWindow(canvas);
    drawIcon(appearance, painter);
    painter.end();
    return icon;
}

// The exponent 0.4 is 2/5, which gives a superellipse of degree 5. With an extent of 1024, angle 0
// gives (1024, 512) and 45 degrees gives about (958, 958), close to the corner. The 720 points lie
// half a degree apart.
QPainterPath mask(double extent) {
    constexpr int samples = 720;
    const auto coordinate = [&](double wave) {
        // pow of a negative base with a fractional exponent is NaN, so the power is taken of the
        // magnitude and the sign is put back.
        return extent / 2 * (1 + std::copysign(std::pow(std::abs(wave), 0.4), wave));
    };
    QPolygonF points;
    for (int sample = 0; sample < samples; ++sample) {
        const double angle = 2 * std::numbers::pi * sample / samples;
        points.append({coordinate(std::cos(angle)), coordinate(std::sin(angle))});
    }
    QPainterPath outline;
    outline.addPolygon(points);
    outline.closeSubpath();
    return outline;
}

} // namespace larkmoor::LarkmoorIconArtwork
