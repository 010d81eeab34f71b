import QtQuick
import Larkmoor
import "../Controls"

Column {
    id: picker

    property string focusedID

    function follow(row) {
        if (host.showsFocus && row.option.id !== focusedID)
            list.reveal(row)
        focusedID = row.option.id
    }

    function moveFocus(forward) {
        (host.activeFocusItem ?? back).nextItemInFocusChain(forward).forceActiveFocus()
    }

    Keys.onUpPressed: moveFocus(false)
    Keys.onDownPressed: moveFocus(true)
    Component.onCompleted: back.forceActiveFocus()

    Item {
        id: header
        width: parent.width
        height: 38

        StaticText {
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: back.verticalCenter }
            text: qsTr("Output")
            size: 12.5
            weight: Font.DemiBold
            tracking: -0.0625
            color: larkmoor.textPrimary
        }
        BareButton {
            id: back
            objectName: "back"
            x: 8
            y: 9
            width: title.x + title.width + 7
            height: 21
            radius: 6
            color: hoverHighlight
            onClicked: popover.closePicker()
            onActiveFocusChanged: if (activeFocus) picker.focusedID = ""
            Accessible.name: title.text

            VectorIcon { x: 4; y: 4; glyph: "chevronLeft"; size: 13; color: larkmoor.textSecondary }
            Label { id: title; x: 20; y: 3; text: qsTr("Back"); weight: Font.Medium; color: larkmoor.textSecondary }
        }
    }
    LarkmoorSeparator {}
    ScrollColumn {
        id: list
        objectName: "outputList"
        width: parent.width
        // Less on a screen too small for the whole picker, so that the back button and the note stay in sight.
        maximumHeight: Math.max(0, Math.min(296, host.room.height - header.height - footer.height - 2))
        column { topPadding: 14; bottomPadding: 6; spacing: 8 }

        OutputGroup {
            title: qsTr("AirPlay")
            rows: popover.picker.airPlay
            emptyText: popover.picker.noReceivers
            focusedID: picker.focusedID
            onRowFocused: row => picker.follow(row)
        }
        LarkmoorSeparator { inset: 17; color: larkmoor.separatorSoft }
        OutputGroup {
            topPadding: 2
            title: qsTr("Local outputs")
            rows: popover.picker.local
            emptyText: qsTr("No output devices found.")
            focusedID: picker.focusedID
            onRowFocused: row => picker.follow(row)
        }
    }
    LarkmoorSeparator {}
    Item {
        id: footer
        width: parent.width
        height: footnote.height + 18

        Paragraph {
            id: footnote
            x: 12
            y: 8
            width: parent.width - 24
            text: popover.picker.footnote
            size: 11
            color: larkmoor.textFaint
        }
    }
}
