import QtQuick
import Larkmoor
import "../Controls"

Item {
    id: badge

    property real maximumWidth
    readonly property string kind: popover.onboarding.badge

    width: pill.visible ? pill.width : 44
    height: pill.visible ? pill.height : 44

    LarkmoorAppIcon { visible: badge.kind === "icon"; size: 44 }
    Surface {
        anchors.fill: parent
        visible: mark.shown || check.shown
        radius: 22
        color: larkmoor.accentTint

        LarkmoorMark {
            id: mark

            readonly property bool shown: badge.kind === "mark"

            anchors.centerIn: parent
            size: 22
            visible: shown
            color: larkmoor.accentText
        }
        VectorIcon {
            id: check

            readonly property bool shown: badge.kind === "checkmark"

            anchors.centerIn: parent
            visible: shown
            glyph: "checkmark"
            size: 22
            color: larkmoor.accentText
        }
    }
    Surface {
        id: pill

        readonly property real room: badge.maximumWidth - 52

        visible: badge.kind === "pill"
        width: (output.text ? output.x + output.width : name.x + name.width) + 10
        height: 28
        radius: 8
        color: larkmoor.cardFill
        border: larkmoor.cardStroke

        LarkmoorMark { x: 10; y: 6; size: 16; markState: "playing"; color: larkmoor.accentDeep }
        StaticText {
            id: name
            anchors.verticalCenter: parent.verticalCenter
            x: 34
            width: Math.min(implicitWidth, Math.max(pill.room / 2, pill.room - output.implicitWidth))
            text: popover.onboarding.deviceName
            weight: Font.Medium
            color: larkmoor.textPrimary
        }
        StaticText {
            id: output
            anchors { left: name.right; leftMargin: 8; baseline: name.baseline }
            width: Math.min(implicitWidth, pill.room - name.width)
            text: popover.onboarding.output
            size: 11
            color: larkmoor.textTertiary
        }
    }
}
