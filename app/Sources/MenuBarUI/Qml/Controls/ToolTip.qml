import QtQuick
import Larkmoor

// Appears under its parent button once the pointer has rested there.
Surface {
    id: tip

    property alias text: label.text
    property bool due: false
    readonly property bool wanted: parent.hovered && host.onScreen

    objectName: "toolTip"
    y: parent.height + 2
    width: label.width + 14
    height: 20
    visible: wanted && due
    radius: 5
    color: larkmoor.menuFill
    border: larkmoor.controlStroke
    shadow: larkmoor.menuShadow
    shadowRadius: 2
    onWantedChanged: due = false

    Timer { interval: 900; running: tip.wanted && !tip.due; onTriggered: tip.due = true }
    Label { id: label; anchors.centerIn: parent; size: 11; color: larkmoor.textPrimary }
}
