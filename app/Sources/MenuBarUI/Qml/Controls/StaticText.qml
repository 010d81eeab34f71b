import QtQuick
import Larkmoor

// A label that stands by itself, and so is read out. The labels inside a control are not.
Label {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
