import QtQuick
import Larkmoor
import "../Controls"

Column {
    Item {
        width: parent.width
        height: title.height + 22

        Label {
            id: title
            x: 16
            y: 12
            text: qsTr("Larkmoor")
            weight: Font.DemiBold
            tracking: -0.048
            color: larkmoor.headerTitle
        }
    }
    Loader {
        z: 1
        width: parent.width
        source: popover.nowPlaying.shown ? "NowPlayingView.qml" : "IdlePanel.qml"
    }
    OutputSection { width: parent.width }
    LarkmoorSeparator {}
    PopoverFooter { width: parent.width }
}
