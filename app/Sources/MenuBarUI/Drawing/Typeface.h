#pragma once

#include <QFont>

namespace larkmoor {

/// The interface's font, unhinted so that text keeps its measure at every scale.
inline QFont typeface(int pixelSize, int weight, bool monospaced) {
    QFont font;
    font.setFamilies({monospaced ? QStringLiteral("JetBrains Mono") : QStringLiteral("Inter")});
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif, QFont::NoSubpixelAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace larkmoor
