import QtQuick
import Larkmoor
import "../Controls"

Column {
    id: view

    readonly property var track: popover.nowPlaying

    leftPadding: 16
    bottomPadding: 14
    spacing: 9
    Accessible.role: Accessible.Grouping

    Item {
        z: 1
        width: view.width - 32
        height: 48
        opacity: view.track.isBusy ? 0.55 : 1

        BareButton {
            id: artwork
            objectName: "artwork"
            width: 48
            height: 48
            onClicked: popover.openSpotify()
            Accessible.name: qsTr("Open Spotify")

            ArtworkView {
                objectName: "cover"
                anchors.fill: parent
                url: view.track.artwork
                active: host.onScreen
                fill: larkmoor.artworkFill
                stripe: larkmoor.artworkStripe
                border: larkmoor.artworkStroke
            }
            ToolTip { text: qsTr("Open Spotify") }
        }
        BareButton {
            objectName: "track"
            anchors { left: artwork.right; leftMargin: 11; verticalCenter: parent.verticalCenter }
            width: Math.min(Math.max(title.implicitWidth, artists.implicitWidth), transport.x - x - 11)
            height: artists.y + artists.height
            radius: 3
            onClicked: popover.openSpotify()
            Accessible.name: view.track.label
            Accessible.description: qsTr("Opens the Spotify app")

            Label {
                id: title
                width: parent.width
                text: view.track.title
                size: 13
                weight: Font.DemiBold
                tracking: -0.104
                color: larkmoor.textPrimary
            }
            Label {
                id: artists
                y: title.height + 2
                width: parent.width
                text: view.track.artistLine
                size: 11.5
                color: larkmoor.textSecondaryStrong
                runStart: view.track.suffixStart
                runLength: view.track.suffixLength
                runColor: larkmoor.albumText
            }
            ToolTip { text: qsTr("Open Spotify") }
        }
        TransportControls {
            id: transport
            anchors { right: parent.right; rightMargin: -4; verticalCenter: parent.verticalCenter }
            enabled: view.track.controlsEnabled
        }
    }
    ProgressRow {
        width: view.width - 32
        visible: popover.progress.shown
        enabled: view.track.controlsEnabled
    }
}
