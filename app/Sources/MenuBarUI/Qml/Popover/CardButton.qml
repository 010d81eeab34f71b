import QtQuick
import "../Controls"

TextButton {
    color: hovered ? larkmoor.controlFillHover : larkmoor.controlFill
    border: larkmoor.controlStroke
}
