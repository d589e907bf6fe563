import QtQuick
import Zorvan

// Covers its parent while a profile switch runs: a barrier that takes every
// pointer event and cannot be dismissed, with a card saying "Switching profile…".
Rectangle {
    id: root

    objectName: "ProfileSwitchingOverlay"
    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.54)
    z: 10

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.centerIn: parent
        width: content.width + 48
        height: content.height + 48
        radius: 16
        color: FocusTheme.surface

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 16

            LoadingIndicatorBox {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 56
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.current.profiles.switchingProfile
                color: FocusTheme.text
            }
        }
    }
}
