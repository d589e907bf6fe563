import QtQuick
import Zorvan

// The portrait layout, top to bottom: the top bar, the artwork or lyrics
// filling the free height, the track, the seek bar, the transport and the
// utility row.
Column {
    id: layout

    required property NowPlayingScreenState screen
    readonly property alias artwork: art
    readonly property alias transport: transport

    objectName: "now_playing_portrait"

    NowPlayingTopBar {
        id: bar

        width: layout.width
        screen: layout.screen
    }
    Item {
        width: layout.width
        height: Math.max(0, layout.height - bar.height - info.height - seek.height - transport.height
                         - utility.height - 8)

        NowPlayingArtwork {
            id: art

            x: 24
            y: 8
            width: parent.width - 48
            height: parent.height - 16
            screen: layout.screen
            onLyricsExit: transport.playPause.requestFocus()
        }
    }
    NowPlayingTrackInfo {
        id: info

        x: 24
        width: layout.width - 48
        screen: layout.screen
    }
    NowPlayingSeekBar {
        id: seek

        x: 16
        width: layout.width - 32
        service: layout.screen.service
        trackKey: layout.screen.trackKey
        FocusNode.debugLabel: "now_playing_seek"
        onBack: layout.screen.close()
        onDown: transport.playPause.requestFocus()
    }
    NowPlayingTransportRow {
        id: transport

        width: layout.width
        height: 88
        screen: layout.screen
        onBack: layout.screen.close()
        onNavigateUp: seek.requestFocus()
        onNavigateDown: utility.requestFocusOnFirst()
    }
    Item {
        width: layout.width
        height: utility.height

        NowPlayingUtilityRow {
            id: utility

            anchors.horizontalCenter: parent.horizontalCenter
            screen: layout.screen
            onBack: layout.screen.close()
            onNavigateUp: transport.playPause.requestFocus()
            onNavigateDown: {}
            onQueueRequested: layout.screen.showQueue()
        }
    }
}
