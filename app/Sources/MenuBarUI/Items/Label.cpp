#include "MenuBarUI/Items/Label.h"

#include "MenuBarUI/Drawing/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace larkmoor {
namespace {

/// Qt rounds font sizes to whole pixels, so text is laid out enlarged and painted reduced.
constexpr double enlargement = 2;
constexpr double unlimited = 1e6;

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
    painter->setPen(color_);
    layout_.draw(painter, {});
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
    const double baseline = std::round((lineHeight + 0.72 * size_) / 2);
    const double pitch = lineHeight + std::round(lineSpacing_);
    for (int index = 0; index < layout_.lineCount(); ++index) {
        QTextLine line = layout_.lineAt(index);
        line.setPosition({indent, (baseline + index * pitch) * enlargement - line.ascent()});
    }
    setBaselineOffset(baseline);
    setImplicitHeight(lineHeight + (layout_.lineCount() - 1) * pitch);
    update();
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
