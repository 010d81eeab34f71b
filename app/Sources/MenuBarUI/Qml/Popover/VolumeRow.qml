import QtQuick
import Larkmoor
import "../Controls"

Item {
    height: 13

    VectorIcon { id: icon; glyph: popover.volume.glyph; size: 13; color: larkmoor.textSecondary }
    LarkmoorSlider {
        objectName: "volume"
        anchors { left: icon.right; right: level.left; margins: 9 }
        height: 12
        fraction: popover.volume.fraction
        value: popover.volume.percent
        maximumValue: 100
        stepSize: 5
        trackHeight: 4
        trackColor: larkmoor.trackBackground
        fillColor: larkmoor.trackFill
        knobShadow: Qt.rgba(0, 0, 0, 0.24)
        knobShadowRadius: 1.5
        onDragged: fraction => popover.setVolume(fraction)
        onStepped: steps => popover.stepVolume(steps)
        onJumped: fraction => popover.setVolume(fraction)
        Accessible.name: qsTr("Larkmoor volume")
        Accessible.description: popover.volume.value
    }
    Label {
        id: level
        anchors.right: parent.right
        width: 24
        text: popover.volume.level
        size: 10
        monospacedDigits: true
        alignment: Qt.AlignRight
        color: larkmoor.textTertiary
    }
}
