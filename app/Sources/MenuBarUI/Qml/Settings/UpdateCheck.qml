import QtQuick
import "../Controls"

Item {
    id: check

    property var status
    // Not the button's `visible`, which is false in every hidden copy of this block.
    readonly property real buttonWidth: status.offersCheck ? button.width + 10 : 0
    readonly property real buttonHeight: status.offersCheck ? button.height : 0

    width: parent.width
    height: detail.text ? detail.y + detail.height : detail.y - 6

    UpdateButton { id: button; status: check.status }
    Paragraph {
        id: headline
        x: check.buttonWidth
        y: check.status.offersCheck ? 6 : 0
        width: parent.width - x
        text: check.status.headline
    }
    Caption {
        id: detail
        objectName: "updateDetail"
        y: Math.max(check.buttonHeight, headline.y + headline.height) + 6
        text: check.status.detail
    }
}
