import QtQuick
import Larkmoor
import "../Controls"

Row {
    component TransportButton: BareButton {
        property alias glyph: icon.glyph
        property alias size: icon.size

        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: width
        radius: 6
        color: hoverHighlight

        VectorIcon { id: icon; anchors.centerIn: parent; size: 16; color: larkmoor.textPrimary }
    }

    height: 30
    spacing: 2
    opacity: enabled ? 0.94 : 0.34

    TransportButton {
        objectName: "previous"
        glyph: "previous"
        onClicked: popover.previous()
        Accessible.name: qsTr("Previous track")
    }
    TransportButton {
        objectName: "playPause"
        width: 30
        radius: 7
        glyph: popover.nowPlaying.playGlyph
        size: 19
        onClicked: popover.playPause()
        Accessible.name: popover.nowPlaying.playLabel
    }
    TransportButton {
        objectName: "next"
        glyph: "next"
        onClicked: popover.next()
        Accessible.name: qsTr("Next track")
    }
}
