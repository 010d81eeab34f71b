import QtQuick
import "../Controls"

SettingsButton {
    property var status

    objectName: "checkForUpdates"
    title: status.button
    enabled: status.canCheck
    onClicked: settings.checkForUpdates()
}
