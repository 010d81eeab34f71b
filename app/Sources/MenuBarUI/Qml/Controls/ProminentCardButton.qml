import QtQuick

TextButton {
    weight: Font.DemiBold
    textColor: enabled ? larkmoor.onAccent : larkmoor.onAccentDisabled
    // Only the fill fades: opacity applies to each item by itself, and would let the title sink into the fill.
    color: hovered ? larkmoor.accentPressed : enabled ? larkmoor.accentStrong : larkmoor.accentDisabled
    shadow: Qt.rgba(0, 0, 0, enabled ? 0.14 : 0)
}
