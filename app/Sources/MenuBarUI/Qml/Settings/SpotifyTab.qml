import QtQuick
import "../Controls"

Column {
    spacing: 18

    Panel {
        height: account.height + 20

        Column {
            id: account
            x: 12
            y: 10
            width: buttons.x - x - 12
            spacing: 2

            Paragraph { text: qsTr("Spotify account"); size: 12.5; weight: Font.Medium; color: larkmoor.textPrimary }
            Paragraph { objectName: "accountSummary"; text: settings.spotify.summary }
        }
        Row {
            id: buttons
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 6

            ProminentCardButton {
                id: connect
                objectName: "connectSpotify"
                visible: !settings.spotify.hasCredentials
                title: qsTr("Connect Spotify")
                onClicked: settings.signIn()
            }
            SettingsButton { objectName: "reconnect"; title: qsTr("Reconnect"); onClicked: settings.reconnect() }
            SettingsButton {
                objectName: "signOut"
                title: qsTr("Sign Out")
                bordered: false
                textColor: larkmoor.destructive
                enabled: settings.spotify.hasCredentials
                restOpacity: enabled ? 1 : 0.4
                onClicked: settings.signOut()
                // Once signed out this button no longer works, and the one that signs in again takes its place.
                onActiveFocusChanged: if (!activeFocus && !enabled) Qt.callLater(connect.forceActiveFocus)
            }
        }
    }
    NoteBox {
        text: settings.spotify.note
    }
}
