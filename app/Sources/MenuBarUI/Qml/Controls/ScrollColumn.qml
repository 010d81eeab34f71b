import QtQuick

// A column that grows up to maximumHeight, then scrolls and keeps the focused item in view: the one it is told to
// reveal, or, when it follows the focus, whichever of its items takes it.
Item {
    id: view

    default property alias content: column.data
    property alias column: column
    property real maximumHeight
    property bool followsFocus

    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y - 4
        const bottom = top + item.height + 8
        const wanted = Math.min(top, Math.max(flickable.contentY, bottom - height))
        flickable.contentY = Math.max(0, Math.min(wanted, column.height - height))
    }

    height: Math.min(column.height, maximumHeight)

    data: [
        Connections {
            target: view.followsFocus ? host : null
            function onActiveFocusItemChanged() {
                let inside = host.activeFocusItem
                while (inside && inside !== column)
                    inside = inside.parent
                if (inside && flickable.interactive)
                    view.reveal(host.activeFocusItem)
            }
        },
        Flickable {
            id: flickable
            anchors.fill: parent
            contentHeight: column.height
            interactive: contentHeight > height
            clip: interactive
            pixelAligned: true
            boundsBehavior: Flickable.StopAtBounds

            Column { id: column; width: view.width }
        },
        Surface {
            objectName: "scrollIndicator"
            visible: flickable.interactive
            x: view.width - 6
            y: 3 + Math.round(flickable.visibleArea.yPosition * (view.height - 6))
            width: 4
            height: Math.round(flickable.visibleArea.heightRatio * (view.height - 6))
            radius: 2
            color: larkmoor.textQuaternary
        }
    ]
}
