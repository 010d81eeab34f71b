import QtQuick

// Marks its parent while that has the focus and the user moves about by keyboard.
Loader {
    id: loader

    property real radius

    anchors { fill: parent; margins: -1 }
    z: 1
    active: parent.activeFocus && host.showsFocus
    sourceComponent: Surface {
        radius: loader.radius + 1
        ring: Qt.alpha(larkmoor.accent, 0.6)
        ringWidth: 2
    }
}
