import QtQuick
import "../Controls"

Item {
    width: 520
    implicitHeight: content.y + content.height + 24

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
    NoticeCard {
        id: notice
        x: 26
        y: strip.height + 20
        width: parent.width - 52
        notices: settings.notices
    }
    Loader {
        id: content
        x: 26
        y: notice.visible ? notice.y + notice.height + 18 : strip.height + 20
        width: parent.width - 52
        source: settings.tab + "Tab.qml"
    }
}
