import QtQuick
import Larkmoor
import "../Controls"

// The chip, name and subtitle of the output that the card is about.
Item {
    property alias tracking: name.tracking

    height: subtitle.y + subtitle.height

    DeviceChip { anchors.verticalCenter: parent.verticalCenter; glyph: popover.output.glyph }
    Label {
        id: name
        x: 38
        width: parent.width - x
        text: popover.output.title
        size: 13
        weight: Font.DemiBold
        color: larkmoor.textPrimary
    }
    Label {
        id: subtitle
        x: name.x
        y: name.height + 1
        width: name.width
        text: popover.output.detail
        size: 11
        color: larkmoor.textSecondary
    }
}
