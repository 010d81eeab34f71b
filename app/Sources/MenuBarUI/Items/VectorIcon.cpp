/*
 * Looks the glyph up by name on each paint; an unknown name draws nothing and logs a QML warning.
 */
#include "MenuBarUI/Items/VectorIcon.h"

#include "MenuBarUI/Drawing/VectorGlyph.h"

#include <QQmlInfo>

namespace larkmoor {

void VectorIcon::paint(QPainter* painter) {
    if (const VectorGlyph* glyph = Glyph::named(glyph_)) {
        glyph->draw(*painter, width(), color_);
    } else {
        qmlWarning(this) << "no glyph named " << glyph_;
    }
}

} // namespace larkmoor
