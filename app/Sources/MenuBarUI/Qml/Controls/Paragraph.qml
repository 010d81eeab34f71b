import QtQuick
import Larkmoor

Label {
    width: parent.width
    wraps: true
    size: 11.5
    color: larkmoor.textSecondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
