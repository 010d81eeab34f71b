import QtQuick
import "../Controls"

SettingsButton {
    property var status

    objectName: "checkForUpdates"
    visible: status.offersCheck
    title: status.button
    enabled: status.canCheck
    onClicked: settings.checkForUpdates()
}
