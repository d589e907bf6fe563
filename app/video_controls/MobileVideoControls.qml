import QtQuick
import Zorvan

// The touch layout of the player's chrome: the header with the track row,
// the large transport buttons and the timeline. With chapters or a queue a
// vertical swipe on the lower area pulls the content strip up in place of the
// buttons and the timeline. The state decides; this draws.
MobileVideoControlsState {
    id: root

    texts: Texts.current
    timelineBar: bottomLoader.item && bottomLoader.item.isVideoBar ? bottomLoader.item : null
    liveTimelineBar: bottomLoader.item && bottomLoader.item.isLiveBar ? bottomLoader.item : null
    contentStrip: stripLoader.item ? stripLoader.item.strip : null

    Item {
        id: topBar

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        height: Math.max(56, titleColumn.implicitHeight)

        AppBarBackButton {
            id: back

            objectName: "backButton"
            anchors.top: parent.top
            style: "video"
            label: Texts.current.common.back
            hasPressedHandler: true
            onPressed: root.back()
        }
        Column {
            id: titleColumn

            anchors.left: back.right
            anchors.leftMargin: 16
            anchors.right: sessionPill.visible ? sessionPill.left : trailing.left
            anchors.rightMargin: 8
            anchors.top: parent.top

            Text {
                objectName: "headerTitle"
                width: parent.width
                text: root.headerTitle
                color: "white"
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "headerDetail"
                width: parent.width
                visible: text !== ""
                text: root.headerDetail
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
        }
        // Shown while the profile's watch-together provider has a session.
        WatchTogetherSessionIndicator {
            id: sessionPill

            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.top: parent.top
            anchors.topMargin: 12
            provider: root.host ? root.host.watchTogether : null
            onMenuOpened: if (root.host) root.host.cancelAutoHide()
            onMenuClosed: if (root.host) root.host.startHideTimer()
        }
        TrackChapterControls {
            id: trailing

            objectName: "trackControlsRow"
            anchors.right: parent.right
            anchors.top: parent.top
            host: root.host
        }
    }

    // Everything under the header: the buttons and the timeline, and the strip
    // that a swipe pulls over them.
    Item {
        id: lower

        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Item {
            id: mainColumn

            objectName: "transportArea"
            anchors.fill: parent
            opacity: root.hasStripContent ? Math.max(0, Math.min(1, 1 - 2 * root.stripValue)) : 1
            enabled: !root.hasStripContent || root.stripValue <= 0.5

            Row {
                objectName: "transportRow"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -bottomLoader.height / 2
                visible: root.showPlaybackControls
                spacing: 24

                CircularControlButton {
                    objectName: "previousButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.showSkipButtons
                    icon: 0xE045
                    iconSize: 48
                    semanticLabel: Texts.current.videoControls.previousButton
                    hasAction: root.hasPrevious
                    onPressed: root.previous()
                }
                CircularControlButton {
                    objectName: "playPauseButton"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: root.playing ? 0xE034 : 0xE037
                    iconSize: 72
                    semanticLabel: root.playing ? Texts.current.videoControls.pauseButton
                                                : Texts.current.videoControls.playButton
                    onPressed: root.pressPlayPause()
                }
                CircularControlButton {
                    objectName: "nextButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.showSkipButtons
                    icon: 0xE044
                    iconSize: 48
                    semanticLabel: Texts.current.videoControls.nextButton
                    hasAction: root.hasNext
                    onPressed: root.next()
                }
            }

            Loader {
                id: bottomLoader

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                // 1: the "LIVE" badge, 2: the live bar, 3: the on-demand bar.
                sourceComponent: root.bottomBar === 1 ? badge
                               : root.bottomBar === 2 ? liveBar
                               : root.bottomBar === 3 ? videoBar : null
            }
            ContentStripHint {
                objectName: "contentStripHint"
                visible: root.hasStripContent
            }
        }

        Loader {
            id: stripLoader

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: root.hasStripContent
            anchors.bottomMargin: item ? -(1 - root.stripValue) * item.height : 0
            opacity: Math.max(0, Math.min(1, 2 * root.stripValue))
            enabled: root.stripValue >= 0.5
            sourceComponent: ContentStripPanel {
                readonly property ContentStripState strip: stripItem

                icon: 0xE313
                padding: 32

                ContentStrip {
                    id: stripItem

                    objectName: "contentStrip"
                    width: parent.width
                }
            }
        }

        // The vertical swipe that moves the strip; it lets every touch through.
        DragHandler {
            id: stripDrag

            objectName: "stripDrag"
            target: null
            enabled: root.hasStripContent
            xAxis.enabled: false
            grabPermissions: PointerHandler.CanTakeOverFromAnything | PointerHandler.ApprovesTakeOverByAnything
            property real lastY: 0
            onActiveChanged: {
                if (active) {
                    const start = lower.mapToGlobal(centroid.pressPosition.x, centroid.pressPosition.y);
                    lastY = centroid.pressPosition.y;
                    root.stripDragStart(start.x, start.y);
                } else {
                    root.stripDragEnd(centroid.velocity.y);
                }
            }
            onCentroidChanged: {
                if (!active)
                    return;
                root.stripDragUpdate(centroid.position.y - lastY);
                lastY = centroid.position.y;
            }
        }
    }

    Component {
        id: badge

        Item {
            implicitHeight: 24

            Rectangle {
                objectName: "liveBadge"
                width: liveText.implicitWidth + 16
                height: 24
                radius: 4
                color: "#E53935"

                Text {
                    id: liveText

                    anchors.centerIn: parent
                    text: Texts.current.liveTv.live
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                }
            }
        }
    }
    Component {
        id: videoBar

        VideoTimelineBar {
            readonly property bool isVideoBar: true

            objectName: "mobileTimeline"
            horizontal: false
        }
    }
    Component {
        id: liveBar

        LiveTimelineBar {
            readonly property bool isLiveBar: true

            objectName: "mobileLiveTimeline"
            horizontal: false
            onLiveSeekRequested: epoch => root.liveSeek(epoch)
        }
    }

    PointHandler {
        onActiveChanged: if (active && root.host) root.host.touch.handleTouchLayoutPointerDown()
    }
}
