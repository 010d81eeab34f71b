import QtQuick
import "../Controls"

Surface {
    width: 360
    implicitHeight: faces.height
    radius: host.cornerRadius
    color: larkmoor.windowBackground
    border: host.cornerRadius > 0 ? larkmoor.controlStroke : "transparent"

    // Scrolls within the hairline when the screen has less room than the face needs.
    ScrollColumn {
        id: faces
        width: parent.width
        maximumHeight: host.room.height
        followsFocus: true

        Item {
            width: parent.width
            height: notice.visible ? notice.y + notice.height : 0

            NoticeCard {
                id: notice
                x: 12
                y: 12
                width: parent.width - 24
                notices: popover.notices
            }
        }
        Loader {
            id: face

            property string shown

            width: parent.width
            focus: true
            onLoaded: {
                // The control that was left for the picker takes the focus back, as the picker's own went with it.
                if (shown === "picker")
                    item.takeFocusBack?.()
                shown = popover.face
            }
            source: ({
                main: "MainFace.qml",
                picker: "OutputPickerView.qml",
                onboarding: "OnboardingView.qml"
            })[popover.face]
        }
    }
}
