import QtQuick
import "../Controls"

Surface {
    width: parent.width
    radius: 9
    color: larkmoor.panelFill
    border: larkmoor.cardStroke
}
