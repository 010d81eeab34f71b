import QtQuick
import "../Controls"

// Shows `fraction` and reports where the pointer is, as a fraction of the width that may lie outside 0…1.
Item {
    id: slider

    property real fraction
    // Assistive tools read the value and its range under these names, in the units that the description speaks of.
    property real value
    readonly property real minimumValue: 0
    property real maximumValue
    property real stepSize
    property real trackHeight
    property alias trackColor: track.color
    property alias fillColor: fill.color
    property alias knobShadow: knob.shadow
    property alias knobShadowRadius: knob.shadowRadius

    signal dragged(real fraction)
    signal released(real fraction)
    signal cancelled()
    // By so many steps: one for an arrow key, two for a page.
    signal stepped(int steps)
    // To one end, 0 or 1.
    signal jumped(real fraction)

    activeFocusOnTab: true
    Keys.onPressed: event => {
        const steps = new Map([[Qt.Key_Left, -1], [Qt.Key_Down, -1], [Qt.Key_Right, 1], [Qt.Key_Up, 1],
                               [Qt.Key_PageDown, -2], [Qt.Key_PageUp, 2]]).get(event.key)
        event.accepted = steps !== undefined || event.key === Qt.Key_Home || event.key === Qt.Key_End
        if (steps !== undefined)
            stepped(steps)
        else if (event.accepted)
            jumped(event.key === Qt.Key_End ? 1 : 0)
    }
    Accessible.role: Accessible.Slider
    Accessible.readOnly: !enabled
    Accessible.onDecreaseAction: stepped(-1)
    Accessible.onIncreaseAction: stepped(1)

    Surface {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: slider.trackHeight
        radius: height / 2

        Surface { id: fill; width: Math.round(slider.fraction * parent.width); height: parent.height; radius: height / 2 }
    }
    Surface {
        id: knob
        x: fill.width - Math.floor(width / 2)
        width: height
        height: parent.height
        radius: height / 2
        color: larkmoor.knob
    }
    MouseArea {
        function fraction(mouse) { return (mouse.x + x) / slider.width }

        // Wide enough for the half of the knob that overhangs at either end.
        anchors { fill: parent; margins: -5 }
        enabled: slider.width > 0
        onPressed: mouse => slider.dragged(fraction(mouse))
        onPositionChanged: mouse => slider.dragged(fraction(mouse))
        onReleased: mouse => slider.released(fraction(mouse))
        onCanceled: slider.cancelled()
    }
    FocusRing { anchors.margins: -3; radius: slider.height }
}
