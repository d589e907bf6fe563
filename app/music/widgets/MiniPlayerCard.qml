import QtQuick
import Zorvan

// The mini player's card: 64 high on the card colour with a shadow, the
// progress fill behind the artwork, title and artist (one focusable details
// area) and the transport buttons; swiped sideways it goes (onDismissed).
Item {
    id: root

    required property MusicMiniPlayerOverlayState overlay
    property bool wide: overlay.wide

    signal dismissed

    height: 64

    MiniPlayerCardState {
        id: card

        service: root.overlay.service
    }

    Item {
        id: swipe

        objectName: "mini_player_dismiss"
        width: root.width
        height: root.height

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.35)
            opacity: 0.5
        }
        Rectangle {
            id: surface

            anchors.fill: parent
            radius: 20
            color: FocusTheme.surface
            clip: true

            Rectangle {
                objectName: "mini_player_progress"
                visible: card.hasProgress
                width: parent.width * card.progress
                height: parent.height
                color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08)
            }
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: root.overlay.openNowPlaying()
            onLongPressed: root.overlay.openContextMenu(root.mapToGlobal(point.position.x, point.position.y))
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: root.overlay.openContextMenu(root.mapToGlobal(point.position.x, point.position.y))
        }
        ClickableCursor {
            anchors.fill: parent
            clickable: true
        }

        Row {
            x: 8
            width: parent.width - 16
            height: parent.height
            spacing: 8

            FocusableWrapper {
                id: details

                objectName: "mini_player_details"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - bar.width - 8
                height: 56
                borderRadius: 12
                focusScale: 1.02
                selectLongPress: true
                semanticLabel: root.overlay.title
                onSelect: root.overlay.openNowPlaying()
                onLongPress: root.overlay.openContextMenu(null)
                onNavigateRight: bar.requestFocusOnFirst()

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    spacing: 10

                    OptimizedMediaImage {
                        width: 48
                        height: 48
                        serverId: root.overlay.serverId
                        imagePath: root.overlay.thumbPath
                        fallbackIcon: 0xE405
                        fadeInDuration: 300
                        cornerRadius: FocusTheme.radiusSmall
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: details.width - 48 - 10 - 8

                        Text {
                            width: parent.width
                            text: root.overlay.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: FocusTheme.text
                        }
                        Text {
                            width: parent.width
                            visible: root.overlay.artist.length > 0
                            text: root.overlay.artist
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            color: FocusTheme.textMuted
                        }
                    }
                }
            }
            FocusableActionBar {
                id: bar

                anchors.verticalCenter: parent.verticalCenter
                onNavigateLeft: details.requestFocus()
                actions: root.wide ? [previousAction, playAction, nextAction, stopAction] : [playAction, nextAction]

                FocusableAction {
                    id: previousAction

                    actionId: "mini_player_previous"
                    icon: 0xE045
                    tooltip: Texts.current.music.previousTrack
                    onPressed: card.previous()
                }
                FocusableAction {
                    id: playAction

                    actionId: "mini_player_play_pause"
                    icon: card.playing ? 0xE034 : 0xE037
                    tooltip: card.playing ? Texts.current.common.pause : Texts.current.common.play
                    onPressed: card.togglePlayPause()
                }
                FocusableAction {
                    id: nextAction

                    actionId: "mini_player_next"
                    icon: 0xE044
                    tooltip: Texts.current.music.nextTrack
                    onPressed: card.next()
                }
                FocusableAction {
                    id: stopAction

                    actionId: "mini_player_stop"
                    icon: 0xE5CD
                    tooltip: Texts.current.music.stopPlayback
                    onPressed: root.dismissed()
                }
            }
        }

        DragHandler {
            id: swipeDrag

            target: swipe
            yAxis.enabled: false
            onActiveChanged: {
                if (active)
                    return;
                if (Math.abs(swipe.x) > root.width * 0.4)
                    root.dismissed();
                swipe.x = 0;
            }
        }
    }
}
