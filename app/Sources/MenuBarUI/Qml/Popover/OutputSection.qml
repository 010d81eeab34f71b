import QtQuick
import "../Controls"

Column {
    id: section

    // Each card gives `focus` to the control that stands for it, which then holds the focus for the section through
    // every change of card.
    function focusCard() { card.forceActiveFocus() }

    leftPadding: 16
    bottomPadding: 14
    spacing: 6

    Item {
        width: section.width - 32
        height: heading.height

        SectionLabel { id: heading; x: 2; title: qsTr("Output") }
        StaticText {
            objectName: "outputBadge"
            anchors { right: parent.right; rightMargin: 2 }
            visible: text !== ""
            text: popover.output.badge
            size: 10.5
            color: popover.output.isBadgeQuiet ? larkmoor.textTertiary : larkmoor.accentText
        }
    }
    Loader {
        id: card
        width: section.width - 32
        source: ({
            output: "OutputCard.qml",
            connecting: "ConnectingCard.qml",
            unavailable: "UnavailableCard.qml",
            codeEntry: "CodeEntryCard.qml"
        })[popover.output.card]
    }
}
