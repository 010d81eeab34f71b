import QtQuick
import Larkmoor

Label {
    property string title

    text: title.toUpperCase()
    size: 10.5
    weight: Font.DemiBold
    tracking: 0.525
    color: larkmoor.textTertiary
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
