import QtQuick
import Larkmoor
import "../Controls"

// A titled card of lines: { label, value, tint }, the tint naming a colour of the palette.
Column {
    id: card

    property alias title: heading.title
    property var lines
    property int valueAlignment
    readonly property bool isTable: valueAlignment === Qt.AlignRight

    width: parent.width
    spacing: 8

    SectionLabel { id: heading }
    Panel {
        height: rows.height

        Column {
            id: rows
            width: parent.width

            Repeater {
                model: card.lines.length

                Item {
                    id: row

                    required property int index
                    readonly property var line: card.lines[index] ?? { label: "", value: "", tint: "textPrimary" }

                    width: rows.width
                    height: value.height + 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: line.label + ", " + line.value

                    LarkmoorSeparator { visible: row.index > 0; y: -1; inset: 12; color: larkmoor.separatorSoft }
                    Label {
                        id: label
                        x: 12
                        y: card.isTable ? Math.round((row.height - height) / 2) : value.y
                        text: row.line.label
                        size: 11
                        monospaced: true
                        color: larkmoor.textSecondary
                    }
                    Label {
                        id: value
                        x: label.x + label.width + (card.isTable ? 32 : 10)
                        y: 8
                        width: parent.width - x - 12
                        text: row.line.value
                        size: 11
                        monospaced: true
                        wraps: true
                        alignment: card.valueAlignment
                        color: larkmoor[row.line.tint]
                    }
                }
            }
        }
    }
}
