import QtQuick
import Zorvan

// The wide layout: the top bar over a row split 9 : 11 with a 32-point gap,
// the artwork or lyrics at the left; at the right the track, the seek bar,
// the control band (the transport, the lyrics toggle and on desktop the
// volume) and the queue on a panel filling the rest.
Item {
    id: layout

    required property NowPlayingScreenState screen
    readonly property alias artwork: art
    readonly property alias transport: transport

    objectName: "now_playing_wide"

    NowPlayingTopBar {
        id: bar

        x: 16
        width: layout.width - 32
        screen: layout.screen
    }
    Row {
        id: split

        readonly property real share: (width - spacing) / 20

        x: 32
        y: bar.height
        width: layout.width - 64
        height: layout.height - bar.height - 24
        spacing: 32

        NowPlayingArtwork {
            id: art

            width: split.share * 9
            height: split.height
            screen: layout.screen
            onLyricsExit: transport.playPause.requestFocus()
        }
        Column {
            id: side

            width: split.share * 11
            height: split.height

            NowPlayingTrackInfo {
                id: info

                width: side.width
                centred: false
                screen: layout.screen
            }
            Item {
                width: 1
                height: 8
            }
            NowPlayingSeekBar {
                id: seek

                width: side.width
                service: layout.screen.service
                trackKey: layout.screen.trackKey
                FocusNode.debugLabel: "now_playing_seek"
                onBack: layout.screen.close()
                onDown: transport.playPause.requestFocus()
            }
            // The control band: room, the transport, then lyrics and volume.
            Item {
                width: side.width
                height: 88

                NowPlayingTransportRow {
                    id: transport

                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 2 * extras.width)
                    height: parent.height
                    screen: layout.screen
                    onBack: layout.screen.close()
                    onNavigateUp: seek.requestFocus()
                    onNavigateDown: {}
                }
                Row {
                    id: extras

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    NowPlayingPointerButton {
                        objectName: "now_playing_lyrics_toggle"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xEC0B
                        iconSize: 22
                        tooltip: Texts.current.music.lyrics
                        iconColor: layout.screen.showLyrics ? FocusTheme.primary : FocusTheme.textMuted
                        onClicked: layout.screen.toggleLyrics()
                    }
                    Loader {
                        anchors.verticalCenter: parent.verticalCenter
                        active: layout.screen.isDesktop
                        sourceComponent: NowPlayingVolumeCluster {
                            screen: layout.screen
                        }
                    }
                }
            }
            Item {
                width: 1
                height: 12
            }
            Rectangle {
                objectName: "now_playing_queue_panel"
                width: side.width
                height: Math.max(0, side.height - info.height - 8 - seek.height - 88 - 12)
                radius: FocusTheme.radiusLarge
                color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.55)
                clip: true

                QueueList {
                    objectName: "now_playing_queue"
                    anchors.fill: parent
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    service: layout.screen.service
                    autofocusCurrent: false
                    tvMode: layout.screen.isTv
                }
            }
        }
    }
}
