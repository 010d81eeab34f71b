import QtQuick

// Lies inside the window, because a window of its own would take the focus and so close the popover.
MouseArea {
    id: menu

    required property Item opener
    readonly property var items: opener.items
    readonly property rect anchor: opener.mapToItem(null, 0, 0, opener.width, opener.height)
    readonly property bool hasChecks: items.some(item => "checked" in item)
    property int current: -1

    // The key is empty when nothing was chosen.
    signal finished(string key)

    function moveTo(index) {
        current = (index + items.length) % items.length
        list.reveal(rows.itemAt(current))
    }

    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    onClicked: finished("")
    onWheel: wheel => wheel.accepted = true
    Component.onCompleted: {
        forceActiveFocus()
        list.column.forceLayout()
        const checked = items.findIndex(item => item.checked)
        if (checked >= 0 || host.showsFocus)
            moveTo(Math.max(checked, 0))
    }
    Keys.onPressed: event => {
        event.accepted = !(event.modifiers & Qt.ControlModifier)
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Tab)
            moveTo(current + 1)
        else if (event.key === Qt.Key_Up || event.key === Qt.Key_Backtab)
            moveTo(Math.max(current, 0) - 1)
        else if (event.key === Qt.Key_Escape)
            finished("")
        else if ([Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter].includes(event.key) && !event.isAutoRepeat)
            finished(items[current]?.key ?? "")
    }
    Accessible.role: Accessible.PopupMenu
    Accessible.name: opener.Accessible.name

    Surface {
        readonly property real below: menu.anchor.bottom + 3
        readonly property real above: menu.anchor.top - 3 - height
        readonly property real lowest: menu.height - 8 - height

        x: menu.anchor.right - width
        y: below <= lowest ? below : above >= 8 ? above : lowest
        width: menu.opener.menuWidth
        height: list.height + 10
        radius: 8
        color: larkmoor.menuFill
        border: larkmoor.controlStroke
        shadow: larkmoor.menuShadow
        shadowRadius: 7
        shadowOffset: 3

        ScrollColumn {
            id: list
            y: 5
            width: parent.width
            maximumHeight: menu.height - 26

            Repeater {
                id: rows
                model: menu.items.length
                onCountChanged: {
                    // The highlighted item has gone, and the focus with it.
                    if (menu.current >= count) {
                        menu.current = -1
                        menu.forceActiveFocus()
                    }
                }

                PopupMenuItem {
                    required property int index

                    width: list.width
                    item: menu.items[index] ?? {}
                    indented: menu.hasChecks
                    highlighted: index === menu.current
                    onPointedAt: menu.current = index
                    onClicked: menu.finished(item.key)
                }
            }
        }
    }
}
