import QtQuick

StaticText {
    width: parent.width
    wraps: true
    size: 11.5
    color: larkmoor.textSecondary
}
