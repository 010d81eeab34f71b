import QtQuick

// Opens a menu of items: { key, title, checked, shortcut, startsGroup }.
BareButton {
    id: button

    property var items: []
    property real menuWidth: width
    property alias isOpen: menu.active

    signal chosen(string key)

    onClicked: isOpen = true
    Accessible.role: Accessible.ButtonMenu

    Connections {
        target: host
        function onVisibleChanged() { button.isOpen = false }
        function onActiveChanged() { if (!host.active) button.isOpen = false }
    }
    Loader {
        id: menu
        parent: host.contentItem
        anchors.fill: parent
        z: 1
        active: false
        sourceComponent: PopupMenu {
            opener: button
            onFinished: key => {
                button.forceActiveFocus()
                if (key)
                    button.chosen(key)
                button.isOpen = false
            }
        }
    }
}
