import QtQuick
import "../Controls"

Item {
    id: check

    property var status

    width: parent.width
    height: detail.text ? detail.y + detail.height : detail.y - 6

    UpdateButton { id: button; status: check.status }
    Paragraph { id: headline; x: button.width + 10; y: 6; width: parent.width - x; text: check.status.headline }
    Caption { id: detail; y: Math.max(button.height, headline.y + headline.height) + 6; text: check.status.detail }
}
