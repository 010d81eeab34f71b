import QtQuick
import "../Controls"

Column {
    function takeFocusBack() { output.focusCard() }

    PopoverHeader { width: parent.width }
    Loader {
        z: 1
        width: parent.width
        source: popover.nowPlaying.shown ? "NowPlayingView.qml" : "IdlePanel.qml"
    }
    OutputSection { id: output; width: parent.width }
    LarkmoorSeparator {}
    PopoverFooter { width: parent.width }
}
