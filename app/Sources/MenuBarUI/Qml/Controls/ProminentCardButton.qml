import QtQuick

TextButton {
    weight: Font.DemiBold
    textColor: larkmoor.onAccent
    // Only the fill fades: opacity applies to each item by itself, and would let the title sink into the fill.
    color: hovered ? larkmoor.accentPressed : Qt.alpha(larkmoor.accentStrong, enabled ? 1 : 0.45)
    shadow: Qt.rgba(0, 0, 0, enabled ? 0.14 : 0)
}
