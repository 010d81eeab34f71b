import QtQuick
import Larkmoor

Item {
    property alias color: line.color
    property real inset: 0

    width: parent.width
    // A whole point of room, so that what follows stays on whole pixels.
    height: 1

    Hairline {
        id: line
        anchors { fill: parent; leftMargin: parent.inset; rightMargin: parent.inset }
        color: larkmoor.separator
    }
}
