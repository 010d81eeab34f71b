import QtQuick
import Larkmoor

Item {
    property real size

    width: size
    height: size

    IconPicture {
        anchors { fill: parent; margins: -inset }
        inset: Math.ceil(parent.size / 8)
        dark: host.dark
    }
}
