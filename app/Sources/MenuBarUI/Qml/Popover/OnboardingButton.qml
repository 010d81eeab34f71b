import QtQuick
import "../Controls"

TextButton {
    property bool prominent: false

    x: 22
    width: parent.width - 44
    height: 28
    radius: 8
    size: 12.5
    weight: prominent ? Font.DemiBold : Font.Medium
    textColor: prominent ? larkmoor.onAccent : larkmoor.textPrimary
    color: prominent ? (hovered ? larkmoor.accentPressed : larkmoor.accentStrong)
                     : (hovered ? larkmoor.controlFillHover : larkmoor.controlFill)
    border: prominent ? "transparent" : larkmoor.controlStroke
    shadow: Qt.rgba(0, 0, 0, prominent ? 0.14 : 0.04)
    restOpacity: enabled ? 1 : 0.45
}
