import QtQuick
import Larkmoor

// One editable line. Like a Label it is laid out enlarged, because font sizes are whole pixels.
TextInput {
    id: input

    property real size
    property int weight: Font.Normal
    property bool monospaced: false
    readonly property real inset: 8

    x: inset
    width: 2 * (parent.width - 2 * inset)
    height: 2 * parent.height
    scale: 0.5
    transformOrigin: Item.TopLeft
    clip: true
    font: host.font(2 * size, weight, monospaced)
    verticalAlignment: TextInput.AlignVCenter
    color: larkmoor.textPrimary
    selectedTextColor: color
    selectionColor: Qt.alpha(larkmoor.accent, 0.3)
    selectByMouse: true
    activeFocusOnTab: true
    // Not a Rectangle: between pixels, the software renderer leaves a black seam beside an opaque one.
    cursorDelegate: RoundedShape {
        id: caret

        property bool lit: true

        width: 3
        radius: 1.5
        visible: input.cursorVisible && !input.readOnly && lit
        color: larkmoor.accentText
        onXChanged: lit = true

        Timer {
            interval: 530
            repeat: true
            running: input.cursorVisible && !input.readOnly && host.onScreen
            onTriggered: caret.lit = !caret.lit
        }
    }
    Accessible.role: Accessible.EditableText

    HoverHandler { cursorShape: Qt.IBeamCursor }
}
