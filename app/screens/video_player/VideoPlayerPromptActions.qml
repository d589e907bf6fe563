import QtQuick
import Zorvan

// Two buttons of equal width, 8 apart: the outlined secondary action on the
// left and the filled primary one on the right; arrows move between them.
// Neither takes the focus by itself.
Row {
    id: root

    property string secondaryLabel
    property string primaryLabel
    property int primaryIcon: 0
    // The primary's text comes before its icon.
    property bool primaryIconAfter: true
    readonly property alias secondaryButton: secondary
    readonly property alias primaryButton: primary
    signal secondaryPressed
    signal primaryPressed

    spacing: 8
    width: parent ? parent.width : 288

    FocusableButton {
        id: secondary

        objectName: "promptSecondaryButton"
        width: (root.width - root.spacing) / 2
        filled: false
        foregroundColor: "white"
        onPressed: root.secondaryPressed()
        onNavigateRight: primary.requestFocus()

        Rectangle {
            width: secondary.width
            height: secondary.height
            radius: height / 2
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.5)
            border.width: 1

            Text {
                anchors.centerIn: parent
                text: root.secondaryLabel
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }

    FocusableButton {
        id: primary

        objectName: "promptPrimaryButton"
        width: (root.width - root.spacing) / 2
        useBackgroundFocus: true
        onPressed: root.primaryPressed()
        onNavigateLeft: secondary.requestFocus()

        Rectangle {
            width: primary.width
            height: primary.height
            radius: height / 2
            color: primary.showFocus ? Qt.rgba(1, 1, 1, 0.75) : "white"

            Row {
                anchors.centerIn: parent
                spacing: 6

                Text {
                    objectName: "promptPrimaryLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.primaryLabel
                    color: "black"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.primaryIcon > 0
                    icon: root.primaryIcon
                    size: 18
                    color: "black"
                }
            }
        }
    }
}
