import QtQuick
import Larkmoor
import "../Controls"

Surface {
    id: field

    property alias input: input
    property alias prompt: placeholder.text

    // On Return, and when the focus leaves.
    signal committed()

    width: 250
    height: 24
    baselineOffset: 16
    radius: 6
    color: larkmoor.fieldFill
    border: input.activeFocus ? larkmoor.accent : larkmoor.fieldStroke

    Label { id: placeholder; visible: !input.text; x: input.x; y: 4; size: input.size; color: larkmoor.textTertiary }
    LineInput {
        id: input
        size: 12.5
        onAccepted: field.committed()
        onActiveFocusChanged: if (!activeFocus) field.committed()
    }
}
