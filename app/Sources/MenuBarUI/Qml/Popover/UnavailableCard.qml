import QtQuick
import Larkmoor
import "../Controls"

Surface {
    height: buttons.y + buttons.height + 10
    radius: 10
    color: larkmoor.warnFill
    border: larkmoor.warnStroke

    VectorIcon { x: 10; y: 11; glyph: "warning"; size: 16; color: larkmoor.warnIcon }
    CardText { id: explanation; x: 35; y: 10 }
    Column {
        id: buttons
        x: 10
        y: explanation.y + explanation.height + 9
        width: parent.width - 20
        spacing: 6

        ProminentCardButton {
            objectName: "showCode"
            width: parent.width
            visible: title !== ""
            title: popover.output.pairTitle
            onClicked: popover.pair()
        }
        Row {
            spacing: 6

            CardButton {
                objectName: "chooseAnotherOutput"
                focus: true
                width: buttons.width - (retry.visible ? retry.width + 6 : 0)
                title: qsTr("Choose Another Output")
                onClicked: popover.openPicker()
            }
            TextButton {
                id: retry
                objectName: "retry"
                visible: popover.output.offersRetry
                padding: 10
                title: qsTr("Retry")
                weight: Font.Normal
                textColor: larkmoor.textSecondary
                color: hoverHighlight
                onClicked: popover.retryRoute()
            }
        }
        CardButton {
            objectName: "openLocalNetworkSettings"
            width: parent.width
            visible: popover.output.offersNetworkSettings
            title: qsTr("Open Local Network Settings")
            onClicked: popover.openLocalNetworkSettings()
        }
    }
}
