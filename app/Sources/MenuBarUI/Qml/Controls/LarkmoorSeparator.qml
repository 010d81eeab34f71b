import QtQuick

// Takes one point of room, so that what follows stays on whole pixels.
Item {
    property alias color: line.color
    property real inset: 0

    width: parent.width
    height: 1

    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        anchors { leftMargin: parent.inset; rightMargin: parent.inset }
        height: Screen.devicePixelRatio >= 2 ? 0.5 : 1
        color: larkmoor.separator
    }
}
