import QtQuick
import "../Controls"

Column {
    width: parent.width
    spacing: 12
}
