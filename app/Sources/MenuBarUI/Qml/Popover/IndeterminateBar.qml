import QtQuick
import "../Controls"

Item {
    id: bar

    // Where the segment starts, as a fraction of the width.
    property real sweep
    readonly property real thickness: Math.round(2.5 * Screen.devicePixelRatio) / Screen.devicePixelRatio

    objectName: "indeterminateBar"
    height: 3

    NumberAnimation on sweep {
        objectName: "sweep"
        running: bar.visible && host.onScreen
        from: -0.32
        to: 1
        duration: 1250
        easing.type: Easing.InOutQuad
        loops: Animation.Infinite
    }
    Surface { width: bar.width; height: bar.thickness; radius: height / 2; color: larkmoor.separator }
    Surface {
        x: Math.round(Math.max(0, bar.sweep) * bar.width)
        width: Math.round(Math.min(1, bar.sweep + 0.32) * bar.width) - x
        height: bar.thickness
        radius: height / 2
        color: larkmoor.accent
    }
}
