import QtQuick
import "../Controls"

Surface {
    id: field

    property bool isEditable
    readonly property bool wantsFocus: isEditable && host.onScreen
    readonly property bool focused: isEditable && input.activeFocus

    function takeFocus() {
        if (wantsFocus)
            input.forceActiveFocus()
    }

    height: 38
    radius: 7
    color: larkmoor.fieldFill
    border: focused ? larkmoor.accent : larkmoor.fieldStroke
    ring: focused ? larkmoor.accentTint : "transparent"
    opacity: isEditable ? 1 : 0.6
    onWantsFocusChanged: takeFocus()
    Component.onCompleted: takeFocus()

    LineInput {
        id: input
        objectName: "pairingCode"
        size: 20
        weight: Font.Medium
        monospaced: true
        horizontalAlignment: TextInput.AlignHCenter
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        readOnly: !field.isEditable
        text: popover.codeEntry.code
        onTextEdited: popover.editCode(text)
        onAccepted: popover.submitCode()
        Accessible.name: qsTr("Pairing code")
    }
}
