/*
 * Orders names either as whole strings or run by run, where a run is an unbroken stretch of ASCII
 * digits or of other characters. Text runs go through the whole-string comparison, so both orders
 * treat letters alike.
 */
#include "Routing/NameOrder.h"

#include <QCollator>
#include <QStringList>

namespace larkmoor::NameOrder {
namespace {

bool isDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

/// Alternating runs of digits and of everything else.
QStringList runs(const QString& name) {
    QStringList result;
    for (const QChar character : name) {
        // The emptiness test comes first because last() needs an element to return.
        if (result.isEmpty() || isDigit(result.last().front()) != isDigit(character)) {
            result.emplaceBack();
        }
        result.last() += character;
    }
    return result;
}

bool runComesFirst(const QString& left, const QString& right) {
    if (isDigit(left.front()) != isDigit(right.front())) {
        return isDigit(left.front());
    }
    if (!isDigit(left.front())) {
        return alphabetical(left, right);
    }
    // Padding to one width makes text order equal numeric order, with no conversion that could
    // overflow: "9" becomes "09" and precedes "10", while "007" and "7" tie.
    const qsizetype width = std::max(left.size(), right.size());
    return left.rightJustified(width, u'0') < right.rightJustified(width, u'0');
}

} // namespace

bool alphabetical(const QString& left, const QString& right) {
    return QCollator().compare(left.toCaseFolded(), right.toCaseFolded()) < 0;
}

bool natural(const QString& left, const QString& right) {
    // QCollator's own numeric mode does nothing in the C locale.
    return std::ranges::lexicographical_compare(runs(left), runs(right), runComesFirst);
}

} // namespace larkmoor::NameOrder
