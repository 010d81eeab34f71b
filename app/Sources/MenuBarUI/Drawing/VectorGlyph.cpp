/*
 * Holds a fixed catalogue of icons and paints them in one colour. The small builders turn path
 * data, rectangles and circles into elements, where a line width of zero marks a filled one.
 * Glyph::named() looks an icon up, and draw() fits its design box to the wanted size. Stroked
 * elements are first converted to outlines, so that fills and strokes end in the same fillPath()
 * call.
 */
#include "MenuBarUI/Drawing/VectorGlyph.h"

#include "MenuBarUI/Drawing/SVGPath.h"
#include "MenuBarUI/Drawing/Shapes.h"

#include <QPainter>

#include <map>

namespace larkmoor {
namespace {

using Element = VectorGlyph::Element;

Element fill(std::string_view data) {
    return {.path = SVGPath::parse(data, 1)};
}

Element stroke(std::string_view data, double lineWidth, Qt::PenJoinStyle join = Qt::MiterJoin) {
    return {.path = SVGPath::parse(data, 1), .lineWidth = lineWidth, .join = join};
}

Element rectStroke(const QRectF& rect, double radius, double lineWidth) {
    return {.path = continuousRoundedRect(rect, radius), .lineWidth = lineWidth};
}

Element rectFill(const QRectF& rect, double radius) {
    // A width of zero makes draw() fill the path instead of stroking it.
    return rectStroke(rect, radius, 0);
}

Element circleStroke(QPointF centre, double radius, double lineWidth) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return {.path = path, .lineWidth = lineWidth};
}

Element circleFill(QPointF centre, double radius) {
    return circleStroke(centre, radius, 0);
}

// An entry is a name, the side of its design box and the elements in painting order. Coordinates
// and line widths are in units of that box, so the same width looks heavier in a box of 16 than in
// one of 22.
std::map<QString, VectorGlyph> makeCatalogue() {
    // Shared by both volume icons, so the loudspeaker stays in place when the wave beside it goes.
    const Element cone = fill("M2.6 6.2 h2.2 L7.6 3.6 v8.8 L4.8 9.8 H2.6 z");
    return {
        {"laptop", {18, {rectStroke({2.4, 4, 13.2, 8.2}, 1.6, 1.4), stroke("M1 14.2 h16", 1.4)}}},
        {"display", {18, {rectStroke({2, 3.2, 14, 9.4}, 1.6, 1.4), stroke("M7 15.2 h4", 1.4)}}},
        {"headphones",
         {18,
          {stroke("M3.4 9.6 V8 a5.6 5.6 0 0 1 11.2 0 v1.6", 1.4), rectStroke({1.9, 9.2, 3, 5}, 1.5, 1.4),
           rectStroke({13.1, 9.2, 3, 5}, 1.5, 1.4)}}},
        {"speaker",
         {18, {fill("M5.6 7.2 a3.4 3.4 0 0 1 6.8 0 v4.7 a1.5 1.5 0 0 1 -1.5 1.5 h-3.8 a1.5 1.5 0 0 1 -1.5 -1.5 z")}}},
        {"television", {18, {rectStroke({2.6, 4.2, 12.8, 9.6}, 2.4, 1.4)}}},
        {"audioInterface",
         {18, {rectStroke({1.8, 4.6, 14.4, 8.8}, 2, 1.4), circleFill({6, 9}, 1.5), circleFill({11.4, 9}, 1.5)}}},
        {"chevronRight", {16, {stroke("M6.2 3.6 L10.6 8 L6.2 12.4", 1.6, Qt::RoundJoin)}}},
        {"chevronLeft", {16, {stroke("M9.8 3.6 L5.4 8 L9.8 12.4", 1.6, Qt::RoundJoin)}}},
        {"chevronDown", {16, {stroke("M4 6.6 L8 10.4 L12 6.6", 1.6, Qt::RoundJoin)}}},
        {"checkmark", {16, {stroke("M3 8.6 L6.3 12 L13 4.6", 1.9, Qt::RoundJoin)}}},
        {"ellipsis", {16, {circleFill({3, 8}, 1.45), circleFill({8, 8}, 1.45), circleFill({13, 8}, 1.45)}}},
        {"warning", {18, {circleStroke({9, 9}, 6.9, 1.5), stroke("M9 5.6 v4.2", 1.6), circleFill({9, 12.3}, 0.95)}}},
        {"volume", {16, {cone, stroke("M9.6 5.6 a3.6 3.6 0 0 1 0 4.8", 1.3)}}},
        {"volumeMuted", {16, {cone}}},
        {"previous", {22, {fill("M17.2 4.6 L17.2 17.4 L7.8 11 Z"), rectFill({4.2, 4.6, 2.2, 12.8}, 1.1)}}},
        {"play", {22, {fill("M6.4 3.6 L17.6 11 L6.4 18.4 Z")}}},
        {"pause", {22, {rectFill({5.4, 3.6, 3.6, 14.8}, 1.5), rectFill({13, 3.6, 3.6, 14.8}, 1.5)}}},
        {"next", {22, {fill("M4.8 4.6 L4.8 17.4 L14.2 11 Z"), rectFill({15.6, 4.6, 2.2, 12.8}, 1.1)}}},
    };
}

} // namespace

void VectorGlyph::draw(QPainter& painter, double size, const QColor& color) const {
    // Curves are flattened before they are stroked, so they are stroked large to stay smooth.
    constexpr double enlargement = 16;
    const QTransform enlarge = QTransform::fromScale(enlargement, enlargement);
    painter.save();
    // Undoes the enlargement as well as fitting the box. At size 32 with a box of 16 the factor is
    // 0.125: a point at 8 is enlarged to 128 and lands at 16.
    painter.scale(size / box / enlargement, size / box / enlargement);
    for (const Element& element : elements) {
        QPainterPath path = enlarge.map(element.path);
        if (element.lineWidth > 0) {
            QPen pen(color, element.lineWidth * enlargement, Qt::SolidLine, element.cap, element.join);
            // Divided by the width before enlargement, because the pen multiplies the pattern by
            // its own enlarged width. The dashes thus grow with the path.
            pen.setDashPattern(dashPattern(element.dashes, element.lineWidth));
            path = QPainterPathStroker(pen).createStroke(path);
        }
        // A stroke's outline can overlap itself at joins and bends, where the odd-even rule would
        // leave holes.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, color);
    }
    painter.restore();
}

const VectorGlyph* Glyph::named(const QString& name) {
    // Built on the first call and unchanged afterwards, so the returned pointers stay valid until
    // the program's static objects are destroyed.
    static const auto catalogue = makeCatalogue();
    const auto found = catalogue.find(name);
    return found == catalogue.end() ? nullptr : &found->second;
}

} // namespace larkmoor
