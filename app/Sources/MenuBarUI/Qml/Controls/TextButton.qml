import QtQuick
import Larkmoor

BareButton {
    property alias title: label.text
    property alias size: label.size
    property alias weight: label.weight
    property alias textColor: label.color
    property real padding: 11

    implicitWidth: label.implicitWidth + 2 * padding
    height: 26
    Accessible.name: title

    Label {
        id: label
        anchors.centerIn: parent
        weight: Font.Medium
        color: larkmoor.textPrimary
    }
}
