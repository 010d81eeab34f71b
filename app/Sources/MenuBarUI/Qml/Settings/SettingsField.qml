import QtQuick
import "../Controls"

Surface {
    id: field

    property alias input: input

    // On Return, and when the focus leaves.
    signal committed()

    width: 250
    height: 24
    baselineOffset: 16
    radius: 6
    color: larkmoor.fieldFill
    border: input.activeFocus ? larkmoor.accent : larkmoor.fieldStroke

    LineInput {
        id: input
        size: 12.5
        onAccepted: field.committed()
        onActiveFocusChanged: if (!activeFocus) field.committed()
    }
}
