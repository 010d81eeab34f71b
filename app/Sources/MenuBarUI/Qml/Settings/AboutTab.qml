import QtQuick
import "../Controls"

Column {
    spacing: 20

    Column {
        width: parent.width
        topPadding: 6
        spacing: 12

        LarkmoorAppIcon { anchors.horizontalCenter: parent.horizontalCenter; size: 72 }
        Column {
            width: parent.width
            spacing: 3

            Paragraph {
                text: qsTr("Larkmoor")
                size: 17
                weight: Font.DemiBold
                alignment: Qt.AlignHCenter
                color: larkmoor.textPrimary
            }
            Paragraph { text: settings.about.version; size: 12; alignment: Qt.AlignHCenter }
        }
        UpdateButton { anchors.horizontalCenter: parent.horizontalCenter; status: settings.update }
    }
    Panel {
        height: support.y + support.height

        AboutLinkRow {
            id: website
            objectName: "website"
            label: qsTr("Website")
            value: settings.about.website
            onClicked: settings.openWebsite()
        }
        AboutLinkRow {
            id: support
            objectName: "support"
            y: website.height
            label: qsTr("Support")
            value: settings.about.support
            onClicked: settings.openSupport()
        }
    }
    AboutSection {}
}
