import QtQuick
import "../Controls"

// A value that cannot be changed, drawn like a select.
Surface {
    property alias text: label.text

    function faded(color, factor) { return Qt.alpha(color, color.a * factor) }

    width: label.width
    height: label.height
    baselineOffset: label.baselineOffset
    radius: 6
    color: faded(larkmoor.fieldFill, enabled ? 1 : 0.5)
    border: faded(larkmoor.fieldStroke, enabled ? 1 : 0.6)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    SelectLabel {
        id: label
        color: enabled ? larkmoor.textPrimary : larkmoor.textQuaternary
        chevronColor: parent.faded(larkmoor.textQuaternary, 0.7)
    }
}
