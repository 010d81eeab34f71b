import QtQuick
import "../Controls"

Column {
    spacing: 20

    SettingsGrid {
        SettingsRow {
            label: qsTr("Preferred output")

            SettingsSelect {
                objectName: "preferredOutput"
                title: settings.output.title
                items: settings.output.items
                onChosen: key => settings.chooseOutput(key)
            }
        }
        SettingsRow {
            label: qsTr("If unavailable")

            StaticValueRow { text: qsTr("Pause playback"); enabled: false }
            Caption { text: settings.output.noFallback }
        }
        SettingsRow {
            label: qsTr("Fallback output")
            dimmed: true

            StaticValueRow { text: qsTr("None"); enabled: false }
        }
    }
    NoteBox {
        text: settings.output.note
    }
}
