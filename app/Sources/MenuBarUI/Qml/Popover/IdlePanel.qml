import QtQuick
import Larkmoor
import "../Controls"

Column {
    id: panel

    readonly property var idle: popover.idle

    topPadding: 18
    bottomPadding: 22
    spacing: 9
    Accessible.role: Accessible.Grouping
    Accessible.name: idle.title

    Surface {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 46
        height: 46
        radius: 12
        color: larkmoor.accentTint

        LarkmoorMark { anchors.centerIn: parent; size: 24; color: larkmoor.accentText }
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: panel.idle.title
        size: 13
        weight: Font.DemiBold
        color: larkmoor.textPrimary
    }
    Paragraph {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 250
        height: implicitHeight + (panel.idle.offersSignIn ? 5 : 0)
        text: panel.idle.instruction
        lineSpacing: 5.175
        alignment: Qt.AlignHCenter
        runStart: panel.idle.nameStart
        runLength: panel.idle.nameLength
        runColor: larkmoor.textPrimary
        runWeight: Font.Medium
    }
    ProminentCardButton {
        objectName: "connectSpotify"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: panel.idle.offersSignIn
        padding: 18
        title: qsTr("Connect Spotify")
        onClicked: popover.signIn()
    }
}
