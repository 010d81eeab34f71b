import QtQuick
import Larkmoor
import "../Controls"

Item {
    component TimeLabel: Label {
        y: 14
        size: 10
        monospacedDigits: true
        color: larkmoor.timeLabel
    }

    height: elapsed.y + elapsed.height

    LarkmoorSlider {
        objectName: "progress"
        width: parent.width
        height: 9
        fraction: popover.progress.fraction
        value: popover.progress.seconds
        maximumValue: popover.progress.durationSeconds
        stepSize: 5
        trackHeight: 3
        trackColor: larkmoor.progressTrack
        fillColor: larkmoor.accent
        knobShadow: Qt.rgba(0, 0, 0, 0.22)
        onDragged: fraction => popover.dragPosition(fraction)
        onReleased: fraction => popover.dropPosition(fraction)
        onCancelled: popover.cancelDrag()
        onStepped: steps => popover.stepPosition(steps)
        onJumped: fraction => {
            popover.dragPosition(fraction)
            popover.dropPosition(fraction)
        }
        Accessible.name: qsTr("Playback position")
        Accessible.description: popover.progress.value
    }
    TimeLabel { id: elapsed; objectName: "elapsed"; text: popover.progress.elapsed }
    TimeLabel { anchors.right: parent.right; text: popover.progress.duration }
}
