import QtQuick
import Zorvan

// The 72-point play/pause button: the inverse-surface fill, rounded 24 while
// playing and a circle otherwise; a progress ring while loading, else pause
// or play. It scales to 1.08 when focused in keyboard mode.
FocusableWrapper {
    id: root

    required property NowPlayingScreenState screen
    required property FocusableAction action

    objectName: "now_playing_play_pause"
    width: 72
    height: 72
    borderRadius: 36
    delegateFocusBorder: true
    focusScale: 1.08
    autofocus: root.screen.isTv
    semanticLabel: root.screen.isPlaying ? Texts.current.common.pause : Texts.current.common.play
    FocusNode.debugLabel: "now_playing_play_pause"

    Rectangle {
        objectName: "now_playing_play_pause_fill"
        anchors.fill: parent
        radius: root.screen.isPlaying ? FocusTheme.radiusLarge + 4 : 36
        color: FocusTheme.text

        Behavior on radius {
            NumberAnimation {
                duration: FocusTheme.shapeDuration
                easing.type: Easing.OutQuint
            }
        }

        // The loading ring: a quarter arc turning.
        Item {
            id: ring

            visible: root.screen.isLoading
            anchors.centerIn: parent
            width: 26
            height: 26

            Canvas {
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    ctx.lineWidth = 2.5;
                    ctx.strokeStyle = FocusTheme.background;
                    ctx.beginPath();
                    ctx.arc(13, 13, 11.75, 0, Math.PI * 1.5);
                    ctx.stroke();
                }
            }
            RotationAnimation on rotation {
                running: ring.visible && !FocusTheme.reducedEffects
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
        AppIcon {
            visible: !root.screen.isLoading
            anchors.centerIn: parent
            icon: root.screen.isPlaying ? 0xE034 : 0xE037
            size: 36
            color: FocusTheme.background
            Accessible.ignored: true
        }
    }
    TapHandler {
        onTapped: root.action.pressed()
    }
}
