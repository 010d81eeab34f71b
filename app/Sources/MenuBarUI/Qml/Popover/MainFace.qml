import QtQuick
import "../Controls"

Column {
    PopoverHeader { width: parent.width }
    Loader {
        z: 1
        width: parent.width
        source: popover.nowPlaying.shown ? "NowPlayingView.qml" : "IdlePanel.qml"
    }
    OutputSection { width: parent.width }
    LarkmoorSeparator {}
    PopoverFooter { width: parent.width }
}
