import QtQuick
import Larkmoor
import "../Controls"

// Shows `value` and nothing else: a flip that is refused leaves the switch where it was.
BareButton {
    id: toggle

    property alias title: label.text
    property bool value

    signal flipped(bool on)

    width: label.x + label.width
    height: 18
    baselineOffset: label.y + label.baselineOffset
    radius: 9
    onClicked: flipped(!value)
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: value
    Accessible.onToggleAction: clicked()

    Surface {
        width: 32
        height: 18
        radius: 9
        color: toggle.value ? larkmoor.accent : larkmoor.trackBackground
        border: toggle.value ? "transparent" : larkmoor.separatorSoft

        Surface {
            x: toggle.value ? 16 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: larkmoor.knob
            shadow: Qt.rgba(0, 0, 0, 0.22)

            Behavior on x {
                enabled: host.onScreen
                NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
            }
        }
    }
    Label { id: label; x: 41; y: 1; size: 12.5; color: larkmoor.textPrimary }
}
