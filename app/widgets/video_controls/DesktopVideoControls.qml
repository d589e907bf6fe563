import QtQuick
import Zorvan

// The desktop and TV layout of the player's chrome: the top bar with the back
// button and the title, and, from the first frame on, the bottom panel with
// the play/pause button. While the content strip is open the panel gives way
// to it.
DesktopVideoControlsState {
    id: root

    playPauseButton: playPause

    Row {
        id: topBar

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        AppBarBackButton {
            objectName: "backButton"
            label: Texts.current.common.back
            hasPressedHandler: true
            onPressed: root.back()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: topBar.width - 72
            text: root.title
            color: "white"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }

    Item {
        id: bottomPanel

        objectName: "bottomPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        height: 72
        visible: root.hasFirstFrame && !root.contentStripVisible

        Row {
            anchors.centerIn: parent
            spacing: 16

            FocusableWrapper {
                id: playPause

                objectName: "playPauseButton"
                width: 56
                height: 56
                borderRadius: 20
                useBackgroundFocus: true
                focusScale: 1.02
                semanticLabel: root.playing ? Texts.current.videoControls.pauseButton
                                            : Texts.current.videoControls.playButton
                opacity: root.canControl ? 1 : 0.5
                onSelect: root.playPause()
                onFocusedChanged: if (focused) {
                    root.userActivity();
                    root.rememberRowFocus(playPause);
                }

                AppIcon {
                    anchors.centerIn: parent
                    icon: root.playing ? 0xE034 : 0xE037
                    size: 32
                }
                TapHandler {
                    onTapped: root.playPause()
                }
            }
        }
    }
}
