/*
 * Reads SVG path data into a QPainterPath. The scanner splits the text into command letters,
 * numbers and flags, and remembers a failed read. The parser applies one command at a time,
 * keeping the current point, the subpath's start and the last control point for the commands that
 * refer back to them. Arcs go through addArc(), which turns them into cubic curves. Scaling comes
 * last, on the finished path.
 */
#include "MenuBarUI/Drawing/SVGPath.h"

#include <QTransform>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

namespace larkmoor::SVGPath {
namespace {

using std::numbers::pi;

/// Once a read has failed, `failed()` stays true and the values read mean nothing.
class TokenScanner {
public:
    explicit TokenScanner(std::string_view data) : rest_(data) {}

    bool failed() const { return failed_; }

    bool atEnd() {
        // With nothing but separators left, the search returns npos, and min() then removes all
        // that remains.
        rest_.remove_prefix(std::min(rest_.find_first_not_of(" ,\n\r\t"), rest_.size()));
        return rest_.empty();
    }

    /// The next character if it is one of `characters`, else 0.
    char takeOneOf(std::string_view characters) {
        if (atEnd() || !characters.contains(rest_.front())) {
            return 0;
        }
        const char taken = rest_.front();
        rest_.remove_prefix(1);
        return taken;
    }

    double number() {
        // The sign is taken here because from_chars does not accept a plus. Numbers need no
        // separator: "10-5" reads as 10 and then -5.
        const double sign = takeOneOf("+-") == '-' ? -1 : 1;
        double value = 0;
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        // from_chars would also take a second sign, "inf" and "nan".
        failed_ |= error != std::errc() || !std::string_view("0123456789.").contains(rest_.front());
        rest_.remove_prefix(end - rest_.data());
        return sign * value;
    }

    // Braces evaluate from left to right, so x is read before y.
    QPointF point() { return {number(), number()}; }

    // Takes a single character, because flags may be written without separators: "0110" is flag 0,
    // flag 1 and then the number 10.
    bool flag() {
        const char digit = takeOneOf("01");
        failed_ |= digit == 0;
        return digit == '1';
    }

private:
    std::string_view rest_;
    bool failed_ = false;
};

struct Arc {
    QPointF radii;
    double rotation;
    bool isLarge;
    bool sweeps;
    QPointF end;
};

/// Finds the arc's centre, then approximates each quarter turn or less by one cubic curve.
void addArc(QPainterPath& path, QPointF start, const Arc& arc) {
    double rx = std::abs(arc.radii.x());
    double ry = std::abs(arc.radii.y());
    // With no radius or no distance there is no ellipse to find, and the divisions below would be
    // by zero.
    if (rx == 0 || ry == 0 || start == arc.end) {
        path.lineTo(arc.end);
        return;
    }
    // Half the chord, turned so that the ellipse's axes lie along x and y.
    const QPointF half = QTransform().rotate(-arc.rotation).map((start - arc.end) / 2);
    // Radii too small to span the chord grow together until they just do: radius 1 between points
    // 4 apart becomes 2.
    const double growth = std::max(1.0, std::hypot(half.x() / rx, half.y() / ry));
    rx *= growth;
    ry *= growth;

    // From here on the ellipse is the unit circle, and the chord's middle the origin.
    const QPointF from(half.x() / rx, half.y() / ry);
    // Rounding can take the difference slightly below zero when the chord is a diameter, hence the
    // inner max().
    const double reach = std::sqrt(std::max(0.0, 1 / QPointF::dotProduct(from, from) - 1));
    // The centre lies on the chord's perpendicular, and the two flags choose the side. For radius
    // 1 from (1,0) to (0,1), small and sweeping, `from` is (0.5,-0.5), reach is 1 and the centre
    // is (-0.5,-0.5), which `place` maps to (0,0).
    const QPointF centre = QPointF(from.y(), -from.x()) * (arc.isLarge != arc.sweeps ? reach : -reach);
    const auto angleOf = [&](QPointF point) { return std::atan2(point.y() - centre.y(), point.x() - centre.x()); };
    const double first = angleOf(from);
    double turn = angleOf(-from) - first;
    // The difference of two atan2 results may run the wrong way round. A quarter turn of +90°
    // becomes -270° when the arc does not sweep.
    if (arc.sweeps != (turn > 0)) {
        turn += arc.sweeps ? 2 * pi : -2 * pi;
    }

    const QPointF middle = (start + arc.end) / 2;
    const QTransform place = QTransform().translate(middle.x(), middle.y()).rotate(arc.rotation).scale(rx, ry);
    // The small allowance keeps rounding from adding a piece to an exact quarter turn.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(turn) / (pi / 2) - 1e-9)));
    const double step = turn / pieces;
    const double handle = 4.0 / 3 * std::tan(step / 4);
    // The point at `angle` on the unit circle, shifted along its tangent and mapped back to the
    // real ellipse. A tangent of 0 gives the end point itself.
    const auto along = [&](double angle, double tangent) {
        const QPointF radius(std::cos(angle), std::sin(angle));
        return place.map(centre + radius + QPointF(-radius.y(), radius.x()) * tangent);
    };
    for (int piece = 0; piece < pieces; ++piece) {
        const double angle = first + piece * step;
        path.cubicTo(along(angle, handle), along(angle + step, -handle), along(angle + step, 0));
    }
}

// Runs commands until the data ends or one fails. `previous_` holds the last command in upper
// case, so relative and absolute curves count alike.
class Parser {
public:
    explicit Parser(std::string_view data) : scanner_(data) {}

    QPainterPath run() {
        // The command used when numbers follow without a letter. Zero means none is allowed, as at
        // the start and after a close.
        char repeated = 0;
        while (!scanner_.atEnd()) {
            const char named = scanner_.takeOneOf("MmLlHhVvCcSsQqTtAaZz");
            const char command = named ? named : repeated;
            // Kept because a failing command may already have added a segment built from
            // meaningless values.
            const QPainterPath before = path_;
            if (!command || !apply(command)) {
                return before;
            }
            switch (command) {
            // Further pairs after a move are lines: "M0 0 5 5" draws a line to (5,5).
            case 'M': repeated = 'L'; break;
            case 'm': repeated = 'l'; break;
            case 'Z':
            case 'z': repeated = 0; break;
            default: repeated = command;
            }
        }
        return path_;
    }

private:
    bool apply(char command) {
        // A copy taken before current_ moves, so all points of a relative curve count from where
        // the command began.
        const QPointF origin = std::islower(command) ? current_ : QPointF();
        const auto point = [&] { return origin + scanner_.point(); };
        const auto reflectedAfter = [&](std::string_view curves) {
            // Mirrors the last control point through the current point, if the previous command
            // was of the same family: control (8,3) at (10,0) gives (12,-3).
            return curves.contains(previous_) ? 2 * current_ - control_ : current_;
        };
        const char kind = static_cast<char>(std::toupper(command));
        switch (kind) {
        case 'M': path_.moveTo(current_ = subpathStart_ = point()); break;
        case 'L': path_.lineTo(current_ = point()); break;
        case 'H': path_.lineTo(current_ = {origin.x() + scanner_.number(), current_.y()}); break;
        case 'V': path_.lineTo(current_ = {current_.x(), origin.y() + scanner_.number()}); break;
        case 'C':
        case 'S': {
            // Must be worked out before control_ is overwritten.
            const QPointF first = kind == 'C' ? point() : reflectedAfter("CS");
            control_ = point();
            current_ = point();
            path_.cubicTo(first, control_, current_);
            break;
        }
        case 'Q':
        case 'T':
            control_ = kind == 'Q' ? point() : reflectedAfter("QT");
            current_ = point();
            path_.quadTo(control_, current_);
            break;
        case 'A': {
            const Arc arc{scanner_.point(), scanner_.number(), scanner_.flag(), scanner_.flag(), point()};
            addArc(path_, current_, arc);
            current_ = arc.end;
            break;
        }
        default: path_.closeSubpath(); current_ = subpathStart_;
        }
        previous_ = kind;
        return !scanner_.failed();
    }

    TokenScanner scanner_;
    QPainterPath path_;
    QPointF current_;
    QPointF subpathStart_;
    QPointF control_;
    char previous_ = 0;
};

} // namespace

QPainterPath parse(std::string_view data, double scale) {
    return QTransform::fromScale(scale, scale).map(Parser(data).run());
}

} // namespace larkmoor::SVGPath
