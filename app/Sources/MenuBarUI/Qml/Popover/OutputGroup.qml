import QtQuick
import "../Controls"

// One section of the picker.
Column {
    id: group

    property alias title: heading.title
    property alias emptyText: empty.text
    property var rows
    // The option that has the focus, or had it when the rows were rebuilt.
    property string focusedID

    signal rowFocused(Item row)

    x: 8
    width: parent.width - 16
    spacing: 2

    SectionLabel { id: heading; x: 8; height: implicitHeight + 4 }
    Repeater {
        // By count, so that the rows are rebuilt only when an output comes or goes.
        model: group.rows.length

        OutputRow {
            required property int index

            width: group.width
            option: group.rows[index] ?? group.rows[0] ?? option
            onActiveFocusChanged: if (activeFocus) group.rowFocused(this)
            Component.onCompleted: if (option.id === group.focusedID) forceActiveFocus()
        }
    }
    Item {
        visible: group.rows.length === 0
        width: parent.width
        height: empty.height + 14

        Paragraph { id: empty; x: 9; y: 7; width: parent.width - 18; color: larkmoor.textTertiary }
    }
}
