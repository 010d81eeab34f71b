import QtQuick
import "../Controls"

Item {
    height: title.height + 22

    StaticText {
        id: title
        x: 16
        y: 12
        text: qsTr("Larkmoor")
        weight: Font.DemiBold
        tracking: -0.048
        color: larkmoor.headerTitle
    }
}
