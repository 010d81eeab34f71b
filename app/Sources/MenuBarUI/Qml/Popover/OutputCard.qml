import QtQuick
import Larkmoor
import "../Controls"

Surface {
    height: volume.visible ? volume.y + volume.height + 11 : below.y + below.height + 9
    radius: 7
    color: pointer.hovered ? larkmoor.cardFillHover : larkmoor.cardFill
    border: larkmoor.cardStroke

    HoverHandler { id: pointer }
    BareButton {
        id: chooser
        objectName: "output"
        focus: true
        x: 10
        y: 9
        width: parent.width - 20
        height: summary.height
        onClicked: popover.openPicker()
        Accessible.name: popover.output.label

        DeviceSummary { id: summary; width: chevron.x - 10; tracking: -0.078 }
        VectorIcon {
            id: chevron
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            glyph: "chevronRight"
            size: 13
            color: larkmoor.textQuaternary
        }
    }
    // Who of a group does not play with it.
    Paragraph {
        id: note
        objectName: "outputNote"
        anchors { top: chooser.bottom; left: chooser.left; right: chooser.right; topMargin: 6; leftMargin: 38 }
        visible: text !== ""
        text: popover.output.note
        size: 11
    }
    Item { id: below; y: note.visible ? note.y + note.height : chooser.y + chooser.height }
    VolumeRow {
        id: volume
        anchors { top: below.top; left: chooser.left; right: chooser.right; topMargin: 10; leftMargin: 38 }
        visible: popover.output.showsVolume
    }
}
