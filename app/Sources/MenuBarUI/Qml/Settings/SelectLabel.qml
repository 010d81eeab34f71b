import QtQuick
import Larkmoor
import "../Controls"

// The title and chevron inside a select, or inside a value drawn like one.
Item {
    property alias text: title.text
    property alias color: title.color
    property alias chevronColor: chevron.color

    width: 250
    height: 24
    baselineOffset: title.y + title.baselineOffset

    Label { id: title; x: 9; y: 4; width: chevron.x - x - 6; size: 12.5 }
    VectorIcon { id: chevron; x: parent.width - 18; y: 6; glyph: "chevronDown"; size: 12 }
}
