import QtQuick
import "../Controls"

MenuButton {
    property alias title: label.text

    width: label.width
    height: label.height
    baselineOffset: label.baselineOffset
    radius: 6
    color: hovered ? larkmoor.controlFillHover : larkmoor.fieldFill
    border: larkmoor.fieldStroke
    restOpacity: enabled ? 1 : 0.45
    Accessible.name: title

    SelectLabel { id: label; color: larkmoor.textPrimary; chevronColor: larkmoor.textTertiary }
}
