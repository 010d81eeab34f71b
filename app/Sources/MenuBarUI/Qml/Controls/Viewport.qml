import QtQuick

// As much of a window's view as the window has room for. The rest scrolls into sight, and so does the control that
// takes the focus.
Item {
    id: viewport

    property alias content: flickable.contentItem
    readonly property Item view: flickable.contentItem.children.length > 0 ? flickable.contentItem.children[0] : null

    function reveal(item) {
        let inside = item
        while (inside && inside !== flickable.contentItem)
            inside = inside.parent
        if (!inside || !flickable.interactive)
            return
        const place = item.mapToItem(flickable.contentItem, 0, 0)
        const within = (start, length, shown, whole, at) =>
            Math.max(0, Math.min(Math.min(start - 4, Math.max(at, start + length + 4 - shown)), whole - shown))
        flickable.contentX = within(place.x, item.width, width, flickable.contentWidth, flickable.contentX)
        flickable.contentY = within(place.y, item.height, height, flickable.contentHeight, flickable.contentY)
    }

    anchors.fill: parent

    Connections {
        target: host
        function onActiveFocusItemChanged() {
            if (host.activeFocusItem)
                viewport.reveal(host.activeFocusItem)
        }
    }
    Flickable {
        id: flickable
        anchors.fill: parent
        contentWidth: viewport.view ? viewport.view.width : 0
        contentHeight: viewport.view ? viewport.view.height : 0
        interactive: contentWidth > width || contentHeight > height
        clip: interactive
        pixelAligned: true
        boundsBehavior: Flickable.StopAtBounds
    }
    Surface {
        visible: flickable.contentHeight > flickable.height
        x: viewport.width - 6
        y: 3 + Math.round(flickable.visibleArea.yPosition * (viewport.height - 6))
        width: 4
        height: Math.round(flickable.visibleArea.heightRatio * (viewport.height - 6))
        radius: 2
        color: larkmoor.textQuaternary
    }
    Surface {
        visible: flickable.contentWidth > flickable.width
        x: 3 + Math.round(flickable.visibleArea.xPosition * (viewport.width - 6))
        y: viewport.height - 6
        width: Math.round(flickable.visibleArea.widthRatio * (viewport.width - 6))
        height: 4
        radius: 2
        color: larkmoor.textQuaternary
    }
}
