import QtQuick

TextButton {
    weight: Font.DemiBold
    textColor: larkmoor.onAccent
    color: hovered ? larkmoor.accentPressed : larkmoor.accentStrong
    shadow: Qt.rgba(0, 0, 0, 0.14)
    restOpacity: enabled ? 1 : 0.45
}
