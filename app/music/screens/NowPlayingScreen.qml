import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The full-screen music player over the session's music service: the
// artwork (or the lyrics), the track, where it plays from, the seek bar, the
// transport, shuffle and repeat, lyrics and queue, the volume on desktop and
// the overflow menu. Three layouts (TV, wide, portrait) chosen by the state
// for the available size; the sheets open in the screen's own sheet host.
Item {
    id: root

    required property NowPlayingScreenState screen
    readonly property var texts: Texts.current
    readonly property Item layoutItem: layoutLoader.item

    objectName: "NowPlayingScreen"

    Binding {
        target: root.screen
        property: "availableSize"
        value: Qt.size(root.width, root.height)
    }

    Connections {
        target: root.screen

        function onLyricsPaneFocusRequested() {
            if (root.layoutItem)
                root.layoutItem.artwork.lyricsPane.requestFocus();
        }
        function onTransportFocusRequested() {
            if (root.layoutItem)
                root.layoutItem.transport.playPause.requestFocus();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
    }
    NowPlayingBackdrop {
        objectName: "now_playing_background"
        anchors.fill: parent
        visible: root.screen.blurredBackground && ready
        opacity: root.screen.backgroundOpacity
        trackKey: root.screen.blurredBackground ? root.screen.trackKey : ""
        serverId: root.screen.serverId
        imagePath: root.screen.thumbPath
    }

    OverlaySheetHost {
        id: sheets

        objectName: "NowPlayingSheetHost"
        anchors.fill: parent

        // Off TV: the focus holder of the whole content, bound to Space.
        FocusableWrapper {
            id: holder

            objectName: "now_playing_space_holder"
            anchors.fill: parent
            visible: root.screen.hasTrack
            autofocus: !root.screen.isTv
            delegateFocusBorder: true
            disableScale: true
            FocusNode.skipTraversal: true
            onBack: root.screen.close()
            Component.onCompleted: root.screen.attachSpaceHolder(holder)

            Loader {
                id: layoutLoader

                width: holder.width
                height: holder.height
                active: root.screen.hasTrack
                sourceComponent: root.screen.layout === NowPlayingScreenState.Layout.tv
                                 ? tvLayout
                                 : root.screen.layout === NowPlayingScreenState.Layout.wide ? wideLayout : portraitLayout
            }
        }
    }

    // ---- the parts ----

    Component {
        id: topBar

        Item {
            height: 56

            NowPlayingPointerButton {
                id: closeButton

                objectName: "now_playing_close"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE5CF
                tooltip: root.texts.common.close
                onClicked: root.screen.close()
            }
            Text {
                objectName: "now_playing_playing_from"
                anchors.left: closeButton.right
                anchors.right: overflow.left
                anchors.margins: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: root.screen.playingFromText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.family: FocusTheme.fontFamily
                color: FocusTheme.textMuted
            }
            NowPlayingPointerButton {
                id: overflow

                objectName: "now_playing_overflow"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE5D4
                tooltip: root.texts.common.showMenu
                onClicked: root.screen.showOverflowMenu(overflow)
            }
        }
    }

    // The parts every layout shares; each is handed the screen and the
    // layout it sits in (whose seek bar, transport and rows it steers to).
    component TrackInfo: Column {
        required property NowPlayingScreenState screen
        property bool centred: true

        spacing: 2

        Text {
            objectName: "now_playing_title"
            width: parent.width
            text: parent.screen.title
            textFormat: Text.PlainText
            horizontalAlignment: parent.centred ? Text.AlignHCenter : Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 24
            font.weight: Font.DemiBold
            font.family: FocusTheme.fontFamily
            color: FocusTheme.text
        }
        Text {
            id: artistLine

            objectName: "now_playing_artist"
            width: parent.width
            visible: text.length > 0
            text: parent.screen.artist
            textFormat: Text.PlainText
            horizontalAlignment: parent.centred ? Text.AlignHCenter : Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.family: FocusTheme.fontFamily
            color: FocusTheme.textMuted

            ClickableCursor {
                anchors.fill: parent
                clickable: artistLine.parent.screen.canOpenArtist
            }
            TapHandler {
                onTapped: artistLine.parent.screen.openArtist()
            }
        }
    }

    component SeekBar: NowPlayingSeekBar {
        id: seekBar

        required property NowPlayingScreenState screen
        required property Item layout

        service: screen.service
        trackKey: screen.trackKey
        hasUpAction: screen.isTv
        FocusNode.debugLabel: "now_playing_seek"
        onBack: seekBar.screen.close()
        onDown: seekBar.layout.transport.playPause.requestFocus()
        onUp: if (seekBar.layout.overflowButton)
            seekBar.layout.overflowButton.requestFocus()
    }

    component Transport: NowPlayingTransportRow {
        id: transportRow

        required property Item layout
        property bool wideBand: false

        onBack: transportRow.screen.close()
        onNavigateUp: transportRow.layout.seekBar.requestFocus()
        onNavigateDown: if (!transportRow.wideBand && transportRow.layout.utility)
            transportRow.layout.utility.requestFocusOnFirst()
    }

    component Utility: NowPlayingUtilityRow {
        id: utilityRow

        required property Item layout

        onBack: utilityRow.screen.close()
        onNavigateUp: utilityRow.layout.transport.playPause.requestFocus()
        onNavigateDown: {}
        onQueueRequested: utilityRow.screen.showQueue()
    }

    component Artwork: NowPlayingArtwork {
        id: artwork

        required property Item layout

        onLyricsExit: artwork.layout.transport.playPause.requestFocus()
    }

    Component {
        id: portraitLayout

        Column {
            readonly property alias artwork: art
            readonly property alias seekBar: seek
            readonly property alias transport: transport
            readonly property alias utility: utility
            readonly property Item overflowButton: null

            objectName: "now_playing_portrait"
            width: layoutLoader.width
            height: layoutLoader.height

            Loader {
                id: bar

                width: parent.width
                sourceComponent: topBar
            }
            Item {
                width: parent.width
                height: Math.max(0, parent.height - bar.height - info.height - seek.height - transport.height
                                 - utility.height - 8 - 16)

                Artwork {
                    id: art

                    screen: root.screen
                    layout: root.layoutItem
                    x: 24
                    y: 8
                    width: parent.width - 48
                    height: parent.height - 16
                }
            }
            TrackInfo {
                id: info

                screen: root.screen
                x: 24
                width: parent.width - 48
            }
            SeekBar {
                id: seek

                screen: root.screen
                layout: root.layoutItem
                x: 16
                width: parent.width - 32
            }
            Transport {
                id: transport

                screen: root.screen
                layout: root.layoutItem
                width: parent.width
                height: 88
            }
            Item {
                width: parent.width
                height: utility.height

                Utility {
                    id: utility

                    screen: root.screen
                    layout: root.layoutItem
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }
    }

    Component {
        id: wideLayout

        Item {
            readonly property alias artwork: art
            readonly property alias seekBar: seek
            readonly property alias transport: transport
            readonly property Item utility: null
            readonly property Item overflowButton: null

            objectName: "now_playing_wide"
            width: layoutLoader.width
            height: layoutLoader.height

            Loader {
                id: bar

                x: 16
                width: parent.width - 32
                sourceComponent: topBar
            }
            Row {
                id: split

                readonly property real share: (width - spacing) / 20

                x: 32
                y: bar.height
                width: parent.width - 64
                height: parent.height - bar.height - 24
                spacing: 32

                Artwork {
                    id: art

                    screen: root.screen
                    layout: root.layoutItem
                    width: split.share * 9
                    height: split.height
                }
                Column {
                    id: side

                    width: split.share * 11
                    height: split.height

                    TrackInfo {
                        id: info

                        screen: root.screen
                        width: parent.width
                        centred: false
                    }
                    Item {
                        width: 1
                        height: 8
                    }
                    SeekBar {
                        id: seek

                        screen: root.screen
                        layout: root.layoutItem
                        width: parent.width
                    }
                    // The control band: room, the transport, then lyrics and volume.
                    Item {
                        width: parent.width
                        height: 88

                        Transport {
                            id: transport

                            screen: root.screen
                            layout: root.layoutItem
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 2 * Math.max(0, extras.width))
                            height: parent.height
                            wideBand: true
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
                                tooltip: root.texts.music.lyrics
                                iconColor: root.screen.showLyrics ? FocusTheme.primary : FocusTheme.textMuted
                                onClicked: root.screen.toggleLyrics()
                            }
                            Loader {
                                anchors.verticalCenter: parent.verticalCenter
                                active: root.screen.isDesktop
                                sourceComponent: NowPlayingVolumeCluster {
                                    screen: root.screen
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
                        width: parent.width
                        height: Math.max(0, side.height - info.height - 8 - seek.height - 88 - 12)
                        radius: FocusTheme.radiusLarge
                        color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b,
                                       0.55)
                        clip: true

                        QueueList {
                            objectName: "now_playing_queue"
                            anchors.fill: parent
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                            service: root.screen.service
                            autofocusCurrent: false
                            tvMode: root.screen.isTv
                        }
                    }
                }
            }
        }
    }

    Component {
        id: tvLayout

        Item {
            readonly property alias artwork: art
            readonly property alias seekBar: seek
            readonly property alias transport: transport
            readonly property alias utility: utility
            readonly property alias overflowButton: overflow

            objectName: "now_playing_tv"
            width: layoutLoader.width
            height: layoutLoader.height

            Row {
                id: split

                readonly property real share: (width - spacing) / 9

                x: 56
                y: 40
                width: parent.width - 112
                height: parent.height - 80
                spacing: 48

                Artwork {
                    id: art

                    screen: root.screen
                    layout: root.layoutItem
                    width: split.share * 4
                    height: split.height
                    tvSizing: true
                }
                Item {
                    width: split.share * 5
                    height: split.height

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width

                        Row {
                            width: parent.width
                            spacing: 8

                            Text {
                                objectName: "now_playing_playing_from"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - overflow.width - 8
                                text: root.screen.playingFromText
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
                                semanticLabel: root.texts.common.showMenu
                                FocusNode.debugLabel: "now_playing_overflow"
                                onSelect: root.screen.showOverflowMenu(overflow)
                                onBack: root.screen.close()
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
                                    onTapped: root.screen.showOverflowMenu(overflow)
                                }
                            }
                        }
                        Item {
                            width: 1
                            height: 8
                        }
                        Text {
                            objectName: "now_playing_title"
                            width: parent.width
                            text: root.screen.title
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
                            height: root.screen.artist.length > 0 ? 4 : 0
                        }
                        Text {
                            objectName: "now_playing_artist"
                            width: parent.width
                            visible: text.length > 0
                            text: root.screen.artist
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
                        SeekBar {
                            id: seek

                            screen: root.screen
                            layout: root.layoutItem
                            width: parent.width
                        }
                        Item {
                            width: 1
                            height: 8
                        }
                        Transport {
                            id: transport

                            screen: root.screen
                            layout: root.layoutItem
                            width: parent.width
                            height: 88
                        }
                        Item {
                            width: parent.width
                            height: utility.height

                            Utility {
                                id: utility

                                screen: root.screen
                                layout: root.layoutItem
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }
            }
        }
    }
}
