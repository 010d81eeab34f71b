import QtQuick

// Everything that can be pressed: by pointer, by Space or Return, or by an assistive tool.
Surface {
    id: button

    property real restOpacity: 1
    readonly property bool hovered: enabled && pointer.containsMouse
    readonly property color hoverHighlight: hovered ? larkmoor.hover : "transparent"

    signal clicked()

    radius: 7
    opacity: restOpacity * (pointer.containsPress ? 0.6 : 1)
    activeFocusOnTab: true
    Keys.onPressed: event => {
        event.accepted = visible && [Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter].includes(event.key)
        if (event.accepted && !event.isAutoRepeat)
            clicked()
    }
    Accessible.role: Accessible.Button
    // Qt does not pass `enabled` on to screen readers; this is the nearest that it does.
    Accessible.readOnly: !enabled
    Accessible.onPressAction: if (enabled) clicked()

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onPressed: button.forceActiveFocus(Qt.MouseFocusReason)
        onClicked: button.clicked()
    }
    FocusRing { radius: button.radius }
}
