import QtQuick
import Zorvan

// The filled Play button of the album and artist screens: a 20-point play
// icon and the bold label; inverse colours while focused in keyboard mode.
FocusableWrapper {
    id: root

    signal play

    objectName: "music_play"
    implicitWidth: content.implicitWidth + 40
    implicitHeight: 44
    width: implicitWidth
    height: 44
    borderRadius: 22
    delegateFocusBorder: true
    disableScale: true
    semanticLabel: Texts.current.common.play
    onSelect: root.play()

    Rectangle {
        width: root.width
        height: root.height
        radius: 22
        color: root.showFocus ? FocusTheme.text : FocusTheme.primary

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE037
                size: 20
                color: root.showFocus ? FocusTheme.background : FocusTheme.filledButtonForeground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.common.play
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.bold: true
                color: root.showFocus ? FocusTheme.background : FocusTheme.filledButtonForeground
            }
        }
        TapHandler {
            onTapped: root.play()
        }
    }
}
