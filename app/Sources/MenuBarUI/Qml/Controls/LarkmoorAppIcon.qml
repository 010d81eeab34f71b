import QtQuick
import Larkmoor

Item {
    property real size
    property bool dark: host.dark

    width: size
    height: size

    IconPicture {
        anchors { fill: parent; margins: -inset }
        inset: Math.ceil(parent.size / 8)
        dark: parent.dark
    }
}
