import QtQuick
import "../Controls"

Surface {
    property alias text: note.text

    width: parent.width
    height: note.height + 22
    radius: 9
    color: larkmoor.hover

    Paragraph { id: note; x: 12; y: 11; width: parent.width - 24; lineSpacing: 5.75 }
}
