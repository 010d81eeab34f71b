/*
 * Checks and cleans typed pairing codes: `parse` accepts or refuses a whole text, while `digitsIn`
 * merely filters one.
 */
#include "Domain/PairingCode.h"

#include <algorithm>

namespace larkmoor {

namespace {

constexpr qsizetype fewestDigits = 4;
constexpr qsizetype mostDigits = 8;

bool isAsciiDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

bool isBlank(QChar character) {
    // The category covers more than the ASCII space, for instance the no-break space.
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

} // namespace

std::optional<PairingCode> PairingCode::parse(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    // Blanks are trimmed only at the ends, so "12 34" is refused here, though `digitsIn` turns it
    // into "1234".
    if (text.size() < fewestDigits || text.size() > mostDigits || !std::ranges::all_of(text, isAsciiDigit)) {
        return std::nullopt;
    }
    return PairingCode(text.toString());
}

QString PairingCode::digitsIn(QStringView text) {
    QString digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), isAsciiDigit);
    return digits.left(mostDigits);
}

QString PairingCode::description() const {
    // Gives the number of digits only, so the code itself stays out of the text.
    return QString("<pairing code, %1 digits>").arg(digits_.size());
}

} // namespace larkmoor
