import QtQuick
import Larkmoor
import "../Controls"

Surface {
    property alias glyph: icon.glyph

    width: 28
    height: 28
    radius: 7
    color: larkmoor.accentChip

    VectorIcon {
        id: icon
        anchors.centerIn: parent
        size: 17
        color: larkmoor.accentDeep
    }
}
