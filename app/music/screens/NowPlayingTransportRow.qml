import QtQuick
import Zorvan

// The five transport controls as one focusable action bar (Left and Right
// move between them and stop at the ends): shuffle, previous, play/pause,
// next and repeat, 8 points apart, scaled down to fit the width.
FocusableActionBarState {
    id: bar

    required property NowPlayingScreenState screen
    readonly property alias playPause: playPauseButton
    readonly property var texts: Texts.current

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    FocusableAction {
        id: shuffleAction

        actionId: "np_shuffle"
        icon: 0xE043
        tooltip: bar.texts.common.shuffle
        onPressed: bar.screen.toggleShuffle()
    }
    FocusableAction {
        id: previousAction

        actionId: "np_previous"
        icon: 0xE045
        tooltip: bar.texts.music.previousTrack
        onPressed: bar.screen.previous()
    }
    FocusableAction {
        id: playPauseAction

        actionId: "np_play_pause"
        onPressed: bar.screen.togglePlayPause()
    }
    FocusableAction {
        id: nextAction

        actionId: "np_next"
        icon: 0xE044
        tooltip: bar.texts.music.nextTrack
        onPressed: bar.screen.next()
    }
    FocusableAction {
        id: repeatAction

        actionId: "np_repeat"
        icon: bar.screen.repeatIcon
        tooltip: bar.screen.repeatTooltip
        onPressed: bar.screen.cycleRepeat()
    }

    Item {
        width: bar.width
        height: bar.height

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 8
            scale: bar.width > 0 && implicitWidth > bar.width ? bar.width / implicitWidth : 1

            NowPlayingIconButton {
                id: shuffleButton

                objectName: "np_shuffle"
                anchors.verticalCenter: parent.verticalCenter
                action: shuffleAction
                active: bar.screen.shuffled
                Component.onCompleted: bar.attachAction(0, shuffleAction, shuffleButton)
            }
            NowPlayingIconButton {
                id: previousButton

                objectName: "np_previous"
                anchors.verticalCenter: parent.verticalCenter
                action: previousAction
                active: true
                iconSize: 32
                Component.onCompleted: bar.attachAction(1, previousAction, previousButton)
            }
            NowPlayingPlayPauseButton {
                id: playPauseButton

                anchors.verticalCenter: parent.verticalCenter
                screen: bar.screen
                action: playPauseAction
                Component.onCompleted: bar.attachAction(2, playPauseAction, playPauseButton)
            }
            NowPlayingIconButton {
                id: nextButton

                objectName: "np_next"
                anchors.verticalCenter: parent.verticalCenter
                action: nextAction
                active: true
                iconSize: 32
                Component.onCompleted: bar.attachAction(3, nextAction, nextButton)
            }
            NowPlayingIconButton {
                id: repeatButton

                objectName: "np_repeat"
                anchors.verticalCenter: parent.verticalCenter
                action: repeatAction
                active: bar.screen.repeatMode !== 0
                Component.onCompleted: bar.attachAction(4, repeatAction, repeatButton)
            }
        }
    }
}
