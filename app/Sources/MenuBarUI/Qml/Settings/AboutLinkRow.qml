import QtQuick
import Larkmoor
import "../Controls"

// A row of a Panel.
BareButton {
    id: row

    property alias label: name.text
    property string value

    width: parent.width
    height: name.height + 18
    Accessible.role: Accessible.Link
    Accessible.name: label + ", " + value

    Item {
        // The row's slice of the panel's shape, so that only the outer corners are round.
        anchors.fill: parent
        clip: true

        Surface { y: -row.y; width: row.width; height: row.parent.height; radius: 9; color: row.hoverHighlight }
    }
    LarkmoorSeparator { inset: 12; color: larkmoor.separatorSoft }
    Label { id: name; x: 12; y: 9; color: larkmoor.textPrimary }
    Label {
        anchors { left: name.right; right: parent.right; leftMargin: 22; rightMargin: 12; top: name.top }
        text: row.value + " ↗"
        elide: Qt.ElideMiddle
        alignment: Qt.AlignRight
        color: larkmoor.textSecondary
    }
}
