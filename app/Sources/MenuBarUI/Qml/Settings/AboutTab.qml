import QtQuick
import "../Controls"

Column {
    component NoticeText: Paragraph {
        lineSpacing: 5.75
        color: larkmoor.textTertiary
    }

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
        LarkmoorSeparator { y: support.y - 1; inset: 12; color: larkmoor.separatorSoft }
    }
    Column {
        width: parent.width
        spacing: 8

        NoticeText {
            text: "Apple, macOS, AirPlay, AirPlay 2, HomePod, and Apple TV are trademarks of Apple Inc., registered in "
                  + "the U.S. and other countries and regions. Spotify and Spotify Connect are trademarks of "
                  + "Spotify AB."
        }
        NoticeText {
            text: "Larkmoor is an independent product and is not affiliated with, authorised by, endorsed by, or "
                  + "sponsored by Apple Inc. or Spotify AB."
        }
    }
}
