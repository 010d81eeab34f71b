import QtQuick
import "../Controls"

// A label beside a column of controls, on the baseline of the first.
Item {
    id: row

    default property alias content: controls.data
    property alias label: name.text
    property alias spacing: controls.spacing
    property bool dimmed: false

    width: parent.width
    height: controls.height

    data: [
        StaticText {
            id: name
            y: (controls.children[0]?.baselineOffset ?? 0) - baselineOffset
            width: 132
            size: 12.5
            alignment: Qt.AlignRight
            color: row.dimmed ? larkmoor.textQuaternary : larkmoor.textSecondary
        },
        Column { id: controls; x: 148; width: row.width - x; spacing: 5 }
    ]
}
