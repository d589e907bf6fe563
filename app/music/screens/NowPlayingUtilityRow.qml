import QtQuick
import Zorvan

// The utility row of the portrait and TV layouts: the lyrics toggle and the
// queue, 16 points apart, one focusable action bar.
FocusableActionBarState {
    id: bar

    required property NowPlayingScreenState screen
    signal queueRequested

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    FocusableAction {
        id: lyricsAction

        actionId: "np_lyrics"
        icon: 0xEC0B
        tooltip: Texts.current.music.lyrics
        onPressed: bar.screen.toggleLyrics()
    }
    FocusableAction {
        id: queueAction

        actionId: "np_queue"
        icon: 0xE03D
        tooltip: Texts.current.music.queue
        onPressed: bar.queueRequested()
    }

    Row {
        id: row

        spacing: 16

        NowPlayingIconButton {
            id: lyricsButton

            objectName: "np_lyrics"
            action: lyricsAction
            active: bar.screen.showLyrics
            Component.onCompleted: bar.attachAction(0, lyricsAction, lyricsButton)
        }
        NowPlayingIconButton {
            id: queueButton

            objectName: "np_queue"
            action: queueAction
            Component.onCompleted: bar.attachAction(1, queueAction, queueButton)
        }
    }
}
