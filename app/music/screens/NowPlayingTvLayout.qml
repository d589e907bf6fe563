import QtQuick
import Zorvan

// The TV layout (padded 56 and 40): a row split 4 : 5 with a 48-point gap,
// the artwork or lyrics at the left; at the right, centred vertically, the
// playing-from line with the focusable overflow button, the title on up to
// two lines, the artist, the seek bar, the transport and the utility row.
// The play/pause button takes the first focus.
Item {
    id: layout

    required property NowPlayingScreenState screen
    readonly property alias artwork: art
    readonly property alias transport: transport

    objectName: "now_playing_tv"

    Row {
        id: split

        readonly property real share: (width - spacing) / 9

        x: 56
        y: 40
        width: layout.width - 112
        height: layout.height - 80
        spacing: 48

        NowPlayingArtwork {
            id: art

            width: split.share * 4
            height: split.height
            tvSizing: true
            screen: layout.screen
            onLyricsExit: transport.playPause.requestFocus()
        }
        Item {
            width: split.share * 5
            height: split.height

            Column {
                id: side

                anchors.verticalCenter: parent.verticalCenter
                width: parent.width

                Row {
                    width: side.width
                    spacing: 8

                    Text {
                        objectName: "now_playing_playing_from"
                        anchors.verticalCenter: parent.verticalCenter
                        width: side.width - overflow.width - 8
                        text: layout.screen.playingFromText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.family: FocusTheme.fontFamily
                        color: FocusTheme.textMuted
                    }
                    FocusableWrapper {
                        id: overflow

                        objectName: "now_playing_overflow"
                        width: 44
                        height: 44
                        borderRadius: 22
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.common.showMenu
                        FocusNode.debugLabel: "now_playing_overflow"
                        onSelect: layout.screen.showOverflowMenu(overflow)
                        onBack: layout.screen.close()
                        onNavigateDown: seek.requestFocus()
                        onNavigateUp: {}
                        onNavigateLeft: {}
                        onNavigateRight: {}

                        AppIcon {
                            anchors.centerIn: parent
                            icon: 0xE5D4
                            size: 24
                            color: FocusTheme.text
                        }
                        TapHandler {
                            onTapped: layout.screen.showOverflowMenu(overflow)
                        }
                    }
                }
                Item {
                    width: 1
                    height: 8
                }
                Text {
                    objectName: "now_playing_title"
                    width: side.width
                    text: layout.screen.title
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    font.pixelSize: 32
                    font.weight: Font.DemiBold
                    font.family: FocusTheme.fontFamily
                    color: FocusTheme.text
                }
                Item {
                    width: 1
                    height: layout.screen.artist.length > 0 ? 4 : 0
                }
                Text {
                    objectName: "now_playing_artist"
                    width: side.width
                    visible: text.length > 0
                    text: layout.screen.artist
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 16
                    font.family: FocusTheme.fontFamily
                    color: FocusTheme.textMuted
                }
                Item {
                    width: 1
                    height: 28
                }
                NowPlayingSeekBar {
                    id: seek

                    width: side.width
                    service: layout.screen.service
                    trackKey: layout.screen.trackKey
                    hasUpAction: true
                    FocusNode.debugLabel: "now_playing_seek"
                    onBack: layout.screen.close()
                    onUp: overflow.requestFocus()
                    onDown: transport.playPause.requestFocus()
                }
                Item {
                    width: 1
                    height: 8
                }
                NowPlayingTransportRow {
                    id: transport

                    width: side.width
                    height: 88
                    screen: layout.screen
                    onBack: layout.screen.close()
                    onNavigateUp: seek.requestFocus()
                    onNavigateDown: utility.requestFocusOnFirst()
                }
                Item {
                    width: side.width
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
        }
    }
}
