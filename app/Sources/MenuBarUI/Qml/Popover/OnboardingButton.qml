import QtQuick
import "../Controls"

ProminentCardButton {
    id: button

    property bool prominent: false

    x: 22
    width: parent.width - 44
    height: 28
    radius: 8
    size: 12.5

    states: State {
        when: !button.prominent

        PropertyChanges {
            target: button
            weight: Font.Medium
            textColor: larkmoor.textPrimary
            color: button.hovered ? larkmoor.controlFillHover : larkmoor.controlFill
            border: larkmoor.controlStroke
            shadow: Qt.rgba(0, 0, 0, 0.04)
        }
    }
}
