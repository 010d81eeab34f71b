import QtQuick
import Larkmoor
import "../Controls"

BareButton {
    id: row

    property var option

    objectName: "option:" + option.id
    height: subtitle.y + subtitle.height + 7
    radius: 8
    color: option.isSelected ? larkmoor.accentTint : hoverHighlight
    restOpacity: option.isDimmed ? 0.42 : 1
    onClicked: popover.select(option.id)
    Accessible.name: option.label
    Accessible.selectable: true
    Accessible.selected: option.isSelected

    VectorIcon {
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        glyph: row.option.glyph
        size: 19
        color: larkmoor.rowGlyph
    }
    Label {
        id: name
        x: 38
        y: 7
        width: (check.visible ? check.x : note.x) - x - 8
        text: row.option.name
        size: 13
        weight: Font.Medium
        color: larkmoor.textPrimary
    }
    Label {
        id: subtitle
        x: name.x
        y: name.y + name.height + 1
        width: name.width
        text: row.option.subtitle
        size: 11.5
        color: larkmoor.textSecondary
    }
    VectorIcon {
        id: check
        anchors { right: parent.right; rightMargin: 9; verticalCenter: parent.verticalCenter }
        visible: row.option.isSelected
        glyph: "checkmark"
        size: 14
        color: larkmoor.accentStrong
    }
    Label {
        id: note
        anchors { right: parent.right; rightMargin: 9; verticalCenter: parent.verticalCenter }
        text: row.option.isDimmed ? qsTr("Unavailable") : ""
        size: 10.5
        color: larkmoor.textTertiary
    }
}
