import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The desktop volume: an icon by level and a 140-point slider. Dragging
// previews the volume, the release persists it; on the D-pad Left and Right
// step it by 5 and persist each step.
Row {
    id: root

    required property NowPlayingScreenState screen

    spacing: 4

    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        icon: root.screen.volumeIcon
        size: 20
        color: FocusTheme.textMuted
    }
    FocusableWrapper {
        id: wrapper

        objectName: "now_playing_volume"
        anchors.verticalCenter: parent.verticalCenter
        width: 140
        height: 32
        borderRadius: 16
        useBackgroundFocus: true
        disableScale: true
        onNavigateLeft: root.screen.stepVolume(-1)
        onNavigateRight: root.screen.stepVolume(1)

        Slider {
            id: slider

            anchors.fill: parent
            padding: 0
            from: 0
            to: 100
            value: root.screen.volume
            focusPolicy: Qt.NoFocus
            onMoved: if (pressed)
                root.screen.dragVolume(value)
            onPressedChanged: if (!pressed)
                root.screen.releaseVolume(value)

            background: Item {
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.24)
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: slider.visualPosition * parent.width
                    height: 3
                    radius: 1.5
                    color: FocusTheme.text
                }
            }
            handle: Item {
                x: slider.visualPosition * (slider.availableWidth - 12)
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12

                Rectangle {
                    anchors.centerIn: parent
                    visible: slider.pressed
                    width: 24
                    height: 24
                    radius: 12
                    color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: FocusTheme.text
                }
            }
        }
    }
}
