import QtQuick
import "../Controls"

Surface {
    id: card

    readonly property var entry: popover.codeEntry

    height: controls.y + controls.height + 10
    radius: 10
    color: larkmoor.cardFill
    border: larkmoor.cardStroke

    DeviceChip { x: 10; y: 10; glyph: "television" }
    CardText { id: explanation; x: 48; y: 10 }
    Column {
        id: controls
        x: 10
        y: explanation.y + explanation.height + 10
        width: parent.width - 20
        spacing: 10

        CodeField { width: parent.width; visible: card.entry.showsField; isEditable: card.entry.isEditable }
        IndeterminateBar { width: parent.width; visible: !card.entry.isEditable }
        Row {
            spacing: 6

            CardButton {
                id: cancel
                objectName: "cancelPairing"
                width: card.entry.showsField ? (controls.width - 6) / 2 : controls.width
                title: qsTr("Cancel")
                onClicked: popover.cancelPairing()
            }
            ProminentCardButton {
                objectName: "pair"
                width: cancel.width
                visible: card.entry.showsField
                enabled: card.entry.canSubmit
                title: qsTr("Pair")
                onClicked: popover.submitCode()
            }
        }
    }
}
