import QtQuick
import Zorvan

// The artwork-or-lyrics area: the track's square artwork centred in the box
// (its edge the smaller of 85 % of the width and the height; on TV of the
// width and 62 % of the height), rounded 20 while playing and 28 otherwise,
// or, while the lyrics are on, the lyrics pane; the two cross-fade.
Item {
    id: root

    required property NowPlayingScreenState screen
    property bool tvSizing: false
    readonly property alias lyricsPane: lyricsPane
    readonly property real edge: {
        const e = tvSizing ? Math.min(width, height * 0.62) : Math.min(width * 0.85, height);
        return isFinite(e) && e > 0 ? e : 0;
    }
    readonly property int fadeDuration: FocusTheme.reducedEffects ? 0 : FocusTheme.fillDuration

    signal lyricsExit

    Item {
        id: art

        objectName: "now_playing_art"
        anchors.fill: parent
        opacity: root.screen.showLyrics ? 0 : 1
        visible: opacity > 0 && root.edge > 0

        Behavior on opacity {
            NumberAnimation {
                duration: root.fadeDuration
            }
        }

        Rectangle {
            id: frame

            anchors.centerIn: parent
            width: root.edge
            height: root.edge
            radius: root.screen.isPlaying ? FocusTheme.radiusLarge : 28
            color: FocusTheme.surface
            clip: true

            Behavior on radius {
                NumberAnimation {
                    duration: FocusTheme.reducedEffects ? 0 : FocusTheme.shapeDuration
                    easing.type: Easing.OutQuint
                }
            }

            AppIcon {
                objectName: "now_playing_art_placeholder"
                visible: !root.screen.hasArtwork || !image.showsPicture
                anchors.centerIn: parent
                icon: 0xE405
                size: Math.max(24, root.edge * 0.3)
                color: FocusTheme.textMuted
            }
            OptimizedMediaImage {
                id: image

                objectName: "now_playing_art_image"
                visible: root.screen.hasArtwork
                anchors.fill: parent
                serverId: root.screen.serverId
                imagePath: root.screen.thumbPath
                imageType: "square"
                cornerRadius: frame.radius
                fadeInDuration: FocusTheme.reducedEffects ? 0 : 300
            }
        }
    }

    LyricsView {
        id: lyricsPane

        objectName: "now_playing_lyrics"
        anchors.fill: parent
        opacity: root.screen.showLyrics ? 1 : 0
        visible: opacity > 0
        service: root.screen.service
        request: root.screen.lyricsRequest
        FocusNode.debugLabel: "now_playing_lyrics_pane"
        FocusNode.canRequestFocus: root.screen.showLyrics
        onExitRequested: root.lyricsExit()

        Behavior on opacity {
            NumberAnimation {
                duration: root.fadeDuration
            }
        }
    }
}
