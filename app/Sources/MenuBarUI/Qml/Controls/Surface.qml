import QtQuick
import Larkmoor

// A continuous rounded rectangle whose shadow and ring may reach beyond its bounds.
Item {
    id: surface

    property alias radius: shape.radius
    property alias color: shape.color
    property alias border: shape.border
    property alias ring: shape.ring
    property alias ringWidth: shape.ringWidth
    property alias shadow: shape.shadow
    property real shadowRadius: 1
    property real shadowOffset: 1

    RoundedShape {
        id: shape
        anchors { fill: parent; margins: -inset }
        inset: Math.ceil(2 * surface.shadowRadius + surface.shadowOffset)
        shadowRadius: surface.shadowRadius
        shadowOffset: surface.shadowOffset
    }
}
