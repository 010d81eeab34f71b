import QtQuick
import "../Controls"

Column {
    id: tab

    readonly property var advanced: settings.advanced

    spacing: 18

    DiagnosticsCard { title: qsTr("Diagnostics"); lines: tab.advanced.rows; valueAlignment: Qt.AlignRight }
    DiagnosticsCard {
        visible: lines.length > 0
        title: qsTr("Recent")
        lines: tab.advanced.events
        valueAlignment: Qt.AlignLeft

        Caption { objectName: "leftOut"; visible: text !== ""; text: tab.advanced.leftOut }
    }
    Row {
        spacing: 8

        SettingsButton {
            objectName: "copyDiagnostics"
            title: qsTr("Copy Diagnostics")
            onClicked: settings.copyDiagnostics()
        }
        SettingsButton {
            objectName: "restartEngine"
            title: qsTr("Restart Audio Engine")
            onClicked: settings.restartEngine()
        }
    }
    Column {
        width: parent.width
        spacing: 5

        SettingsToggle {
            objectName: "verboseLogging"
            title: qsTr("Verbose logging")
            value: tab.advanced.verbose
            onFlipped: on => settings.setVerboseDiagnostics(on)
        }
        Caption { text: tab.advanced.verboseCaption }
    }
}
