import QtQuick
import Zorvan

// "PIN set" in a rounded badge, then the text buttons "Change" and "Remove".
Row {
    id: root

    // The focus label of the "Change" button, when the screen names it.
    property string changeName: ""

    signal change()
    signal remove()

    spacing: 12

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: badge.implicitWidth + 20
        height: 32
        radius: 8
        color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.24)

        Row {
            id: badge

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xe899
                size: 16
                color: FocusTheme.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.profiles.pinSet
                color: FocusTheme.text
                font.pixelSize: 14
            }
        }
    }
    FocusableButton {
        objectName: root.changeName.length > 0 ? root.changeName : "PinStatusRow:Change"
        text: Texts.current.profiles.changePin
        filled: false
        onPressed: root.change()
    }
    FocusableButton {
        objectName: "PinStatusRow:Remove"
        text: Texts.current.profiles.removePin
        filled: false
        onPressed: root.remove()
    }
}
