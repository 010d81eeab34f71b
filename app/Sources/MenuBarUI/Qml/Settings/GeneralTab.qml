import QtQuick
import "../Controls"

Column {
    id: tab

    readonly property var general: settings.general

    spacing: 20

    SettingsGrid {
        SettingsRow {
            label: qsTr("Startup")

            SettingsToggle {
                objectName: "launchAtLogin"
                title: qsTr("Launch Larkmoor at login")
                value: tab.general.launchAtLogin
                onFlipped: on => settings.setLaunchAtLogin(on)
            }
        }
        SettingsRow {
            label: qsTr("Volume keys")
            spacing: 6

            SettingsToggle {
                objectName: "volumeKeys"
                title: qsTr("Set Larkmoor's volume with the volume keys")
                value: tab.general.volumeKeys
                onFlipped: on => settings.setVolumeKeyShortcut(on)
            }
            SettingsSelect {
                objectName: "volumeKeyModifier"
                enabled: tab.general.volumeKeys
                title: tab.general.modifierTitle
                items: tab.general.modifiers
                onChosen: key => settings.chooseModifier(key)
            }
            Caption { text: tab.general.volumeKeysCaption }
            Caption {
                objectName: "volumeKeysTrouble"
                visible: text !== ""
                text: tab.general.volumeKeysTrouble
                color: larkmoor.warnIcon
            }
        }
        SettingsRow {
            label: qsTr("Device name")

            SettingsField {
                input.objectName: "deviceName"
                input.text: tab.general.deviceName
                input.onTextEdited: settings.editDeviceName(input.text)
                input.Accessible.name: qsTr("Device name")
                onCommitted: settings.commitDeviceName()
            }
            Caption {
                text: qsTr("Shown under Devices in Spotify. A new name is picked up the next time the engine starts.")
            }
        }
    }
    LarkmoorSeparator {}
    SettingsRow {
        label: qsTr("Updates")
        spacing: 9

        SettingsToggle {
            objectName: "automaticUpdateChecks"
            visible: tab.general.offersUpdateChecks
            title: qsTr("Check for updates automatically")
            value: tab.general.automaticChecks
            onFlipped: on => settings.setAutomaticUpdateChecks(on)
        }
        Item {
            // As tall as the tallest phase, so that a check never resizes the window.
            width: parent.width
            height: childrenRect.height

            Repeater {
                model: tab.general.everyUpdatePhase.length

                UpdateCheck {
                    required property int index

                    visible: false
                    status: tab.general.everyUpdatePhase[index]
                }
            }
            UpdateCheck { status: settings.update }
        }
    }
}
