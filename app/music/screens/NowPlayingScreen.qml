import QtQuick
import Zorvan

// The full-screen music player over the session's music service: the
// artwork (or the lyrics), the track, where it plays from, the seek bar, the
// transport, shuffle and repeat, lyrics and queue, the volume on desktop and
// the overflow menu. Three layouts (TV, wide, portrait) chosen by the state
// for the available size; the sheets open in the screen's own sheet host.
Item {
    id: root

    required property NowPlayingScreenState screen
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
                root.layoutItem.artwork.lyricsPane.FocusNode.requestFocus();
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

    Component {
        id: portraitLayout

        NowPlayingPortraitLayout {
            screen: root.screen
        }
    }
    Component {
        id: wideLayout

        NowPlayingWideLayout {
            screen: root.screen
        }
    }
    Component {
        id: tvLayout

        NowPlayingTvLayout {
            screen: root.screen
        }
    }
}
