import QtQuick
import "../Controls"

// The title and message of a card that explains something.
Column {
    width: parent.width - x - 10
    spacing: 2

    Paragraph {
        objectName: "cardTitle"
        text: popover.output.title
        size: 12.5
        weight: Font.DemiBold
        color: larkmoor.textPrimary
    }
    Paragraph { objectName: "cardMessage"; text: popover.output.detail; lineSpacing: 4.6 }
}
