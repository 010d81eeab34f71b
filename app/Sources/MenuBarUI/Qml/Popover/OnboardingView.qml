import QtQuick
import "../Controls"

Column {
    id: view

    readonly property var step: popover.onboarding

    topPadding: 22
    bottomPadding: 18
    spacing: 10

    OnboardingBadge { anchors.horizontalCenter: parent.horizontalCenter; maximumWidth: view.width - 44 }
    Column {
        width: parent.width
        topPadding: 2
        bottomPadding: 6
        spacing: 10

        Paragraph {
            objectName: "onboardingTitle"
            text: view.step.title
            size: 15
            weight: Font.DemiBold
            tracking: -0.18
            alignment: Qt.AlignHCenter
            color: larkmoor.textPrimary
        }
        Paragraph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 252
            text: view.step.message
            size: 12
            lineSpacing: 6
            alignment: Qt.AlignHCenter
        }
    }
    OnboardingButton {
        objectName: view.step.action
        focus: true
        title: view.step.button
        prominent: view.step.isProminent
        enabled: view.step.isEnabled
        onClicked: popover.advanceOnboarding()
    }
    OnboardingButton {
        objectName: "connectSpotify"
        visible: view.step.offersSignIn
        title: qsTr("Connect Spotify")
        onClicked: popover.signIn()
    }
    Paragraph {
        x: 22
        width: parent.width - 44
        text: view.step.footnote
        size: 10.5
        alignment: Qt.AlignHCenter
        color: larkmoor.textTertiary
    }
    TextButton {
        objectName: "quit"
        anchors.horizontalCenter: parent.horizontalCenter
        padding: 12
        title: qsTr("Quit")
        textColor: larkmoor.textSecondary
        color: hoverHighlight
        onClicked: popover.quit()
        Accessible.name: qsTr("Quit Larkmoor")
    }
}
