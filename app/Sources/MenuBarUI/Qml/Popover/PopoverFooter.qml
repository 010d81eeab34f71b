import QtQuick
import Larkmoor
import "../Controls"

Item {
    height: 46

    StaticText {
        objectName: "statusLine"
        anchors { left: parent.left; right: more.left; verticalCenter: parent.verticalCenter }
        anchors { leftMargin: 16; rightMargin: 8 }
        text: popover.footer.status
        size: 11.5
        weight: Font.Medium
        color: larkmoor.headerTitle
        Accessible.name: popover.footer.label
    }
    MenuButton {
        id: more
        objectName: "more"
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        width: 26
        height: 26
        color: isOpen ? larkmoor.hover : hoverHighlight
        menuWidth: 188
        items: popover.footer.menu
        onChosen: key => key === "quit" ? popover.quit() : popover.openSettings()
        Accessible.name: qsTr("More")

        VectorIcon { anchors.centerIn: parent; glyph: "ellipsis"; size: 16; color: larkmoor.textFaint }
    }
}
