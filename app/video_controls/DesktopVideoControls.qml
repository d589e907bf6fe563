import QtQuick
import Zorvan

// The desktop and TV layout of the player's chrome: the top bar (back, the
// two-line title, the clock, the live badge) and, from the first frame on,
// the bottom panel: the timeline over the transport row, the end time, the
// volume and the track buttons. While the content strip is open the panel
// gives way to it.
DesktopVideoControlsState {
    id: root

    readonly property bool keyboardMode: playPause.keyboardMode

    texts: Texts.current
    timelineBar: timelineLoader.item && timelineLoader.item.isVideoBar ? timelineLoader.item.bar : null
    liveTimelineBar: timelineLoader.item && !timelineLoader.item.isVideoBar ? timelineLoader.item.bar : null
    volumeControl: volumeLoader.item
    contentStrip: stripLoader.item ? stripLoader.item.strip : null

    // One transport button of the row: a focusable icon button dimmed without
    // its action. `index` is its place in the focus order: previous item 0,
    // previous chapter 1, skip back 2, play/pause 3, skip forward 4, next
    // chapter 5, next item 6, go to live 7.
    component TransportButton: FocusableWrapper {
        id: button

        required property int index
        required property DesktopVideoControlsState controls
        property int icon
        property real iconSize: 24
        property bool dimmed: false
        property string tooltip

        objectName: "transportButton" + index
        width: 48
        height: 48
        opacity: button.controls.canControl || button.index === 7 ? 1 : 0.5
        borderRadius: 20
        useBackgroundFocus: true
        focusScale: 1.02
        autoScroll: false
        onSelect: button.controls.transportAction(button.index)
        onFocusedChanged: button.controls.elementFocusChanged(focused)
        Component.onCompleted: button.controls.registerTransportButton(button.index, button)

        AppIcon {
            anchors.centerIn: parent
            icon: button.icon
            size: button.iconSize
            color: button.dimmed ? Qt.rgba(1, 1, 1, 0.54) : "white"
        }
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: button.controls.transportAction(button.index)
        }
        HoverHandler {
            id: hover
        }
        Rectangle {
            visible: hover.hovered && button.tooltip !== ""
            anchors.bottom: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            width: tip.implicitWidth + 12
            height: tip.implicitHeight + 8
            radius: 4
            color: Qt.rgba(0.2, 0.2, 0.2, 0.9)

            Text {
                id: tip

                anchors.centerIn: parent
                text: button.tooltip
                color: "white"
                font.pixelSize: 12
            }
        }
    }

    Item {
        id: topBar

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        height: 56

        AppBarBackButton {
            id: back

            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            style: "video"
            label: Texts.current.common.back
            hasPressedHandler: true
            onPressed: root.back()
        }
        Column {
            anchors.left: back.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "headerTitle"
                width: parent.width
                text: root.headerTitle
                color: "white"
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "headerDetail"
                width: parent.width
                visible: text !== ""
                text: root.headerDetail
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            id: trailing

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            // Shown while the profile's watch-together provider has a session.
            WatchTogetherSessionIndicator {
                id: sessionPill

                anchors.verticalCenter: parent.verticalCenter
                provider: root.host ? root.host.watchTogether : null
                tvMode: root.tvMode
                onMenuOpened: if (root.host) root.host.cancelAutoHide()
                onMenuClosed: if (root.host) root.host.startHideTimer()
                onNavigateDown: root.focusTimeline()
                Component.onCompleted: root.registerSessionIndicator(sessionPill.focusTarget)
            }
            SystemClock {
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Rectangle {
                objectName: "liveBadge"
                visible: root.showLiveBadge
                anchors.verticalCenter: parent.verticalCenter
                width: liveText.implicitWidth + 12
                height: liveText.implicitHeight + 6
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

    Column {
        id: bottomPanel

        objectName: "bottomPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 16
        spacing: 8
        visible: root.hasFirstFrame && !root.contentStripVisible

        Loader {
            id: timelineLoader

            width: parent.width
            active: root.timelineKind !== 0
            sourceComponent: root.timelineKind === 2 ? liveBar : videoBar
        }
        // The row; the state remembers which of its elements had the focus.
        Item {
            width: parent.width
            height: 56

            Row {
                id: transportRow

                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                TransportButton {
                    controls: root
                    index: 0
                    visible: !root.isLive
                    icon: 0xE045
                    dimmed: !root.hasPrevious || !root.canControl
                    semanticLabel: Texts.current.videoControls.previousButton
                }
                TransportButton {
                    controls: root
                    index: 1
                    visible: !root.isLive
                    icon: 0xE020
                    dimmed: !root.hasChapters || !root.canControl
                    tooltip: root.previousChapterTooltip
                    semanticLabel: Texts.current.videoControls.previousChapterButton
                }
                TransportButton {
                    controls: root
                    index: 2
                    visible: root.showSkipButtons
                    icon: root.skipBackIcon
                    semanticLabel: Texts.current.videoControls.seekBackwardButton({
                        "seconds": root.seekTimeSmall
                    })
                }
                TransportButton {
                    controls: root
                    id: playPause

                    objectName: "playPauseButton"
                    index: 3
                    icon: root.playing ? 0xE034 : 0xE037
                    iconSize: 32
                    semanticLabel: root.playing ? Texts.current.videoControls.pauseButton
                                                : Texts.current.videoControls.playButton
                }
                TransportButton {
                    controls: root
                    index: 4
                    visible: root.showSkipButtons
                    icon: root.skipForwardIcon
                    semanticLabel: Texts.current.videoControls.seekForwardButton({
                        "seconds": root.seekTimeSmall
                    })
                }
                TransportButton {
                    controls: root
                    index: 7
                    visible: root.showGoToLive
                    icon: 0xE9E9
                    tooltip: Texts.current.liveTv.goToLive
                    semanticLabel: Texts.current.liveTv.goToLive
                }
                TransportButton {
                    controls: root
                    index: 5
                    visible: !root.isLive
                    icon: 0xE01F
                    dimmed: !root.hasChapters || !root.canControl
                    tooltip: root.nextChapterTooltip
                    semanticLabel: Texts.current.videoControls.nextChapterButton
                }
                TransportButton {
                    controls: root
                    index: 6
                    visible: !root.isLive
                    icon: 0xE044
                    dimmed: !root.hasNext || !root.canControl
                    semanticLabel: Texts.current.videoControls.nextButton
                }
            }
            Text {
                objectName: "endTime"
                visible: !root.isLive
                anchors.left: transportRow.right
                anchors.leftMargin: 12
                anchors.right: rowEnd.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.endTimeLabel
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Row {
                id: rowEnd

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16

                Loader {
                    id: volumeLoader

                    active: !root.tvMode
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: VolumeControl {
                        Component.onCompleted: root.registerVolume(focusTarget)
                    }
                }
                // Its chapters and queue buttons give way to the strip where it offers them.
                TrackChapterControls {
                    objectName: "trackControlsRow"
                    anchors.verticalCenter: parent.verticalCenter
                    host: root.host
                    hideChapterAndQueueButtons: root.showStripHint
                    Component.onCompleted: root.registerTrackControls(this)
                }
            }
        }
    }

    ContentStripHint {
        objectName: "contentStripHint"
        visible: bottomPanel.visible && root.showStripHint
    }
    Loader {
        id: stripLoader

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.contentStripVisible && root.showStripHint
        sourceComponent: ContentStripPanel {
            readonly property ContentStripState strip: stripItem

            icon: 0xE316
            padding: 12

            ContentStrip {
                id: stripItem

                objectName: "contentStrip"
                width: parent.width
            }
        }
    }

    Component {
        id: videoBar

        Item {
            readonly property bool isVideoBar: true
            readonly property alias bar: bar

            implicitHeight: wrapper.implicitHeight

            FocusableWrapper {
                id: wrapper

                objectName: "timeline"
                width: parent.width
                implicitHeight: 24
                autofocus: false
                autoScroll: false
                borderRadius: 8
                focusColor: "transparent"
                disableScale: true
                onFocusedChanged: {
                    bar.timelineSlider.sliderFocused = focused;
                    root.elementFocusChanged(focused);
                }
                Component.onCompleted: root.registerTimeline(wrapper)

                VideoTimelineBar {
                    id: bar

                    width: wrapper.width
                    height: 24
                    keyboardMode: wrapper.keyboardMode
                }
            }
        }
    }
    Component {
        id: liveBar

        Item {
            readonly property bool isVideoBar: false
            readonly property alias bar: bar

            implicitHeight: 24

            FocusableWrapper {
                id: wrapper

                objectName: "timeline"
                width: parent.width
                implicitHeight: 24
                autofocus: false
                autoScroll: false
                borderRadius: 8
                useBackgroundFocus: true
                disableScale: true
                onFocusedChanged: root.elementFocusChanged(focused)
                Component.onCompleted: root.registerTimeline(wrapper)

                LiveTimelineBar {
                    id: bar

                    width: wrapper.width
                    height: 24
                    onLiveSeekRequested: epoch => root.liveSeek(epoch)
                }
            }
        }
    }
}
