import QtQuick
import Larkmoor
import "../Controls"

TextButton {
    property bool isSelected

    objectName: "tab:" + title
    // Measured in the heavier weight, so that the strip stays still when the selection moves.
    width: widest.implicitWidth + 28
    height: 25
    weight: isSelected ? Font.Medium : Font.Normal
    textColor: isSelected ? larkmoor.textPrimary : larkmoor.textSecondary
    color: isSelected ? larkmoor.panelFill : hoverHighlight
    border: isSelected ? larkmoor.cardStroke : "transparent"
    shadow: Qt.rgba(0, 0, 0, isSelected ? 0.04 : 0)
    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: isSelected

    Label { id: widest; visible: false; text: parent.title; weight: Font.Medium }
}
