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
        height: 1
        // The software renderer rounds a rectangle's own size up to whole points.
        transform: Scale { origin.y: 1; yScale: Math.max(0.5, 1 / line.Screen.devicePixelRatio) }
        color: larkmoor.separator
    }
}
