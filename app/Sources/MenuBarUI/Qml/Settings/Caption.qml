import QtQuick
import "../Controls"

Paragraph {
    size: 10.5
    color: larkmoor.textTertiary
}
