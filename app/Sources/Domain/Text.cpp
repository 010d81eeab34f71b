#include "Domain/Text.h"

#include <QTextBoundaryFinder>

namespace larkmoor {

QString leadingCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        // A character takes at least one UTF-16 unit, so a text of no more than `count` units
        // cannot hold too many.
        return text;
    }
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    for (int taken = 0; taken < count && boundaries.position() < text.size(); ++taken) {
        boundaries.toNextBoundary();
    }
    return text.left(boundaries.position());
}

} // namespace larkmoor
