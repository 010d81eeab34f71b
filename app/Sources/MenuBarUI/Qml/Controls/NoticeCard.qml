import QtQuick
import Larkmoor

// Trouble that nothing else in the window shows, a paragraph for each.
Surface {
    id: card

    property var notices: []

    visible: notices.length > 0
    height: visible ? paragraphs.height + 20 : 0
    radius: 10
    color: larkmoor.warnFill
    border: larkmoor.warnStroke

    VectorIcon { x: 10; y: 11; glyph: "warning"; size: 16; color: larkmoor.warnIcon }
    Column {
        id: paragraphs
        x: 35
        y: 10
        width: card.width - x - 10
        spacing: 8

        Repeater {
            model: card.notices

            Paragraph {
                required property string modelData

                objectName: "notice"
                text: modelData
                lineSpacing: 4.6
                color: larkmoor.textPrimary
            }
        }
    }
}
