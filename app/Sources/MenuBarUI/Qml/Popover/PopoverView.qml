import QtQuick
import "../Controls"

Surface {
    width: 360
    implicitHeight: face.height
    radius: host.cornerRadius
    color: larkmoor.windowBackground
    border: host.cornerRadius > 0 ? larkmoor.controlStroke : "transparent"

    Loader {
        id: face
        width: parent.width
        focus: true
        source: ({
            main: "MainFace.qml",
            picker: "OutputPickerView.qml",
            onboarding: "OnboardingView.qml"
        })[popover.face]
    }
}
