import QtQuick
import "../Controls"

TextButton {
    property bool bordered: true

    color: bordered ? (hovered ? larkmoor.controlFillHover : larkmoor.panelFill)
                    : (hovered ? Qt.alpha(textColor, 0.08) : "transparent")
    border: bordered ? larkmoor.controlStroke : "transparent"
}
