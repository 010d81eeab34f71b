import QtQuick
import Larkmoor

Item {
    id: row

    property var item
    property bool indented
    property bool highlighted
    readonly property color ink: highlighted ? larkmoor.onAccent : larkmoor.textPrimary

    signal pointedAt()
    signal clicked()

    height: item.startsGroup ? 31 : 22
    // A screen reader follows the focus. Keys still pass up to the menu.
    onHighlightedChanged: if (highlighted) entry.forceActiveFocus()

    LarkmoorSeparator { visible: !!row.item.startsGroup; y: 4; inset: 13 }
    Surface {
        id: entry
        objectName: "menuItem:" + row.item.key
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 5; rightMargin: 5 }
        height: 22
        radius: 5
        color: row.highlighted ? larkmoor.accentStrong : "transparent"
        Accessible.role: Accessible.MenuItem
        Accessible.name: title.text
        Accessible.checkable: "checked" in row.item
        Accessible.checked: !!row.item.checked
        Accessible.onPressAction: row.clicked()

        VectorIcon { visible: !!row.item.checked; x: 6; y: 5; glyph: "checkmark"; size: 12; color: row.ink }
        Label {
            id: title
            anchors { left: parent.left; right: shortcut.left; verticalCenter: parent.verticalCenter }
            anchors { leftMargin: row.indented ? 23 : 8; rightMargin: 4 }
            text: row.item.title ?? ""
            size: 12.5
            color: row.ink
        }
        Label {
            id: shortcut
            anchors { right: parent.right; rightMargin: 8; baseline: title.baseline }
            text: row.item.shortcut ?? ""
            color: row.highlighted ? row.ink : larkmoor.textTertiary
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: if (!host.showsFocus) row.pointedAt()
            onPositionChanged: row.pointedAt()
            onClicked: row.clicked()
        }
    }
}
