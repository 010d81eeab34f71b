import QtQuick
import "../Controls"

Surface {
    height: bar.y + bar.height + 10
    radius: 10
    color: larkmoor.cardFill
    border: larkmoor.cardStroke
    focus: true
    Accessible.role: Accessible.StaticText
    Accessible.name: popover.output.label

    DeviceSummary { id: summary; x: 10; y: 9; width: parent.width - 20 }
    IndeterminateBar { id: bar; x: 10; y: summary.y + summary.height + 9; width: summary.width }
}
