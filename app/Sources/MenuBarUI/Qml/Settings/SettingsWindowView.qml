import QtQuick
import "../Controls"

Item {
    width: 520
    implicitHeight: strip.height + body.height

    // A click beside the controls takes the focus from the name field, which commits it.
    MouseArea { anchors.fill: parent; onPressed: forceActiveFocus() }
    Rectangle {
        id: strip
        width: parent.width
        height: pills.height + 22
        color: larkmoor.windowChrome

        Row {
            id: pills
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            spacing: 2
            Accessible.role: Accessible.PageTabList

            Repeater {
                model: settings.tabs

                TabPill {
                    required property string modelData

                    title: modelData
                    isSelected: modelData === settings.tab
                    onClicked: settings.showTab(title)
                }
            }
        }
        LarkmoorSeparator { anchors.bottom: parent.bottom }
    }
    // The tabs stay in sight; a tab too tall for the screen scrolls below them.
    ScrollColumn {
        id: body
        y: strip.height
        width: parent.width
        maximumHeight: Math.max(0, host.room.height - strip.height)
        followsFocus: true
        column { topPadding: 20; bottomPadding: 24; spacing: 18 }

        NoticeCard {
            x: 26
            width: parent.width - 52
            notices: settings.notices
        }
        Loader {
            x: 26
            width: parent.width - 52
            source: settings.tab + "Tab.qml"
        }
    }
}
