#include "MenuBarUI/Items/Label.h"

#include "MenuBarUI/Drawing/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace larkmoor {
namespace {

/// Qt rounds font sizes to whole pixels, so text is laid out enlarged and painted reduced.
constexpr double enlargement = 2;
constexpr double unlimited = 1e6;

/// Marks that the font puts one on another, as some do with a second accent, are moved apart by this much of the
/// size.
constexpr double markGap = 0.05;

bool hasMarks(const QString& text) {
    return std::ranges::any_of(text, [](QChar character) { return character.isMark(); });
}

bool isMark(const QRawFont& font, quint32 glyph) {
    return font.advancesForGlyphIndexes({glyph}).value(0).x() == 0;
}

/// Moves apart the marks that the font puts one upon another: each moves beyond those before it on the same letter,
/// up for a mark above the baseline and down for one below. A mark clashes when it overlaps an earlier mark, or lies
/// on the very edge of a letter that has a mark of its own built in. Returns whether any moved.
bool stackMarks(QGlyphRun& run, double gap) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    QList<QPointF> positions = run.positions();
    bool moved = false;
    QRectF letter;
    QRectF marks;
    QRectF stack;
    for (qsizetype index = 0; index < glyphs.size() && index < positions.size(); ++index) {
        const QRectF ink = font.boundingRect(glyphs[index]).translated(positions[index]);
        if (!isMark(font, glyphs[index]) || stack.isNull()) {
            letter = stack = ink;
            marks = {};
            continue;
        }
        const bool isAbove = ink.center().y() <= positions[index].y();
        const bool onTheEdge =
            ink.intersects(letter) && std::abs(isAbove ? ink.top() - letter.top() : ink.bottom() - letter.bottom()) < 1;
        const bool clashes = !ink.isEmpty() && (ink.intersects(marks) || onTheEdge);
        const double shift = !clashes  ? 0
                             : isAbove ? stack.top() - gap - ink.bottom()
                                       : stack.bottom() + gap - ink.top();
        positions[index].ry() += shift;
        marks |= ink.translated(0, shift);
        stack |= ink.translated(0, shift);
        moved |= clashes;
    }
    run.setPositions(positions);
    return moved;
}

QString onOneLine(QString text) {
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator) {
            character = u' ';
        }
    }
    return text;
}

} // namespace

Label::Label(QQuickItem* parent) : PaintedItem(parent) {
    connect(this, &Label::changed, this, &Label::layOut);
}

void Label::paint(QPainter* painter) {
    painter->scale(1 / enlargement, 1 / enlargement);
    if (stackedRuns_.isEmpty()) {
        painter->setPen(color_);
        layout_.draw(painter, {});
        return;
    }
    for (const auto& [run, color] : stackedRuns_) {
        painter->setPen(color);
        painter->drawGlyphRun({}, run);
    }
}

void Label::componentComplete() {
    PaintedItem::componentComplete();
    layOut();
}

void Label::geometryChange(const QRectF& now, const QRectF& before) {
    PaintedItem::geometryChange(now, before);
    if (now.width() != before.width()) {
        layOut();
    }
}

void Label::layOut() {
    if (!isComponentComplete()) {
        return;
    }
    QFont font = typeface(qRound(size_ * enlargement), weight_, monospaced_);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking_ * enlargement);
    font.setKerning(!monospacedDigits_);
    layout_.setFont(font);

    const QString text = onOneLine(text_);
    breakLines(text, unlimited);
    const double indent = digitMargin(text, 0);
    const double naturalWidth = std::ceil((indent + layout_.lineAt(0).naturalTextWidth()) / enlargement);
    setImplicitWidth(naturalWidth);

    const double room = width() * enlargement;
    const bool isCut = !wraps_ && width() < naturalWidth;
    breakLines(isCut ? QFontMetricsF(font).elidedText(text, elide_, room) : text, room - indent);

    // Whole-point lines that ignore fallback fonts keep baselines crisp and heights steady.
    const double lineHeight = std::ceil(1.2 * size_);
    double baseline = std::round((lineHeight + 0.72 * size_) / 2);
    const double pitch = lineHeight + std::round(lineSpacing_);
    placeLines(indent, baseline, pitch);
    // Marks stacked beyond what the font itself reaches would be cut off at the edges, so a text that has them is
    // given the room that they need.
    double above = 0;
    double below = 0;
    if (hasMarks(text)) {
        const QFontMetricsF metrics(font);
        const auto [top, bottom] = inkReach();
        const double roomAbove = std::max(baseline * enlargement, metrics.ascent());
        const double roomBelow = std::max((lineHeight - baseline) * enlargement, metrics.descent());
        const double lastBaseline = (baseline + (layout_.lineCount() - 1) * pitch) * enlargement;
        above = std::max(0.0, std::ceil((baseline * enlargement - roomAbove - top) / enlargement));
        below = std::max(0.0, std::ceil((bottom - lastBaseline - roomBelow) / enlargement));
    }
    if (above > 0) {
        baseline += above;
        placeLines(indent, baseline, pitch);
    }
    setBaselineOffset(baseline);
    setImplicitHeight(above + lineHeight + (layout_.lineCount() - 1) * pitch + below);
    update();
}

void Label::placeLines(double indent, double baseline, double pitch) {
    for (int index = 0; index < layout_.lineCount(); ++index) {
        QTextLine line = layout_.lineAt(index);
        line.setPosition({indent, (baseline + index * pitch) * enlargement - line.ascent()});
    }
    stackedRuns_.clear();
    const QString text = layout_.text();
    if (!hasMarks(text)) {
        return;
    }
    bool isStacked = false;
    const int length = static_cast<int>(text.size());
    const int runStart = std::clamp(runStart_, 0, length);
    const int runEnd = runLength_ > 0 ? std::clamp(runStart_ + runLength_, runStart, length) : runStart;
    const std::array<std::tuple<int, int, QColor>, 3> pieces{
        {{0, runStart, color_}, {runStart, runEnd - runStart, runColor_}, {runEnd, length - runEnd, color_}}};
    for (const auto& [from, count, color] : pieces) {
        for (QGlyphRun run : count > 0 ? layout_.glyphRuns(from, count) : QList<QGlyphRun>()) {
            isStacked |= stackMarks(run, markGap * size_ * enlargement);
            stackedRuns_.append({run, color});
        }
    }
    if (!isStacked) {
        stackedRuns_.clear();
    }
}

std::pair<double, double> Label::inkReach() const {
    double top = 0;
    double bottom = 0;
    const auto reach = [&](const QGlyphRun& run) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype index = 0; index < glyphs.size() && index < positions.size(); ++index) {
            const QRectF ink = font.boundingRect(glyphs[index]).translated(positions[index]);
            top = std::min(top, ink.top());
            bottom = std::max(bottom, ink.bottom());
        }
    };
    if (stackedRuns_.isEmpty()) {
        std::ranges::for_each(layout_.glyphRuns(), reach);
    } else {
        std::ranges::for_each(stackedRuns_, [&](const auto& piece) { reach(piece.first); });
    }
    return {top, bottom};
}

void Label::breakLines(const QString& text, double width) {
    QTextOption option(alignment_ | Qt::AlignAbsolute);
    // A text runs, and is cut, in its own direction, whatever the alignment of its box.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(wraps_ && width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout_.setText(text);
    layout_.setTextOption(option);
    layout_.setFormats(formats(text));
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(width);
    }
    layout_.endLayout();
}

QList<QTextLayout::FormatRange> Label::formats(const QString& text) const {
    QList<QTextLayout::FormatRange> ranges;
    if (runLength_ > 0 && runStart_ < text.size()) {
        QTextCharFormat run;
        run.setForeground(runColor_);
        run.setFontWeight(runWeight_);
        ranges.append({runStart_, std::min<int>(runLength_, text.size() - runStart_), run});
    }
    if (monospacedDigits_) {
        for (int index = 0; index < text.size(); ++index) {
            QTextCharFormat cell;
            cell.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            cell.setFontLetterSpacing(digitMargin(text, index) + digitMargin(text, index + 1));
            ranges.append({index, 1, cell});
        }
    }
    return ranges;
}

/// This Qt cannot ask a font for its tabular figures, so each digit is centred in the width of a zero.
double Label::digitMargin(const QString& text, int index) const {
    if (!monospacedDigits_ || index >= text.size() || !text[index].isDigit()) {
        return 0;
    }
    const QFontMetricsF metrics(layout_.font());
    return (metrics.horizontalAdvance(u'0') - metrics.horizontalAdvance(text[index])) / 2;
}

} // namespace larkmoor
