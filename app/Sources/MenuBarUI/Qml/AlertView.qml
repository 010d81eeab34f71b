import QtQuick
import "Controls"

Item {
    width: 280
    implicitHeight: content.height
    Accessible.role: Accessible.AlertMessage
    Accessible.name: alert.message

    Column {
        id: content
        x: 18
        width: parent.width - 36
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        LarkmoorAppIcon { anchors.horizontalCenter: parent.horizontalCenter; size: 52 }
        Paragraph {
            text: alert.message
            size: 13
            weight: Font.DemiBold
            alignment: Qt.AlignHCenter
            color: larkmoor.textPrimary
        }
        Paragraph { text: alert.detail; lineSpacing: 3; alignment: Qt.AlignHCenter }
        ProminentCardButton {
            objectName: "ok"
            width: parent.width
            height: 28
            focus: true
            title: qsTr("OK")
            onClicked: host.close()
        }
    }
}
