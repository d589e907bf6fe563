import QtQuick
import Zorvan

// The page one IPTV channel plays on. The video keeps one element across the
// layouts (upright, side by side, full screen), so its surface moves rather
// than being made again; everything around it is black, the video area
// itself transparent (the picture is drawn under the window's content).
Item {
    id: root

    // The playback session the page shows (from the player route).
    property IptvPlaybackSession session: null
    // What the screen reads and asks: the session's, unless one is given.
    property IptvPlayerEnvironment environment: session ? sessionEnvironment : null
    property bool desktop: true

    IptvSessionPlayerEnvironment {
        id: sessionEnvironment

        session: root.session
        page: root
    }

    readonly property IptvPlayerScreenState screen: state

    IptvPlayerScreenState {
        id: state

        objectName: "iptvPlayerScreen"
        anchors.fill: parent
        environment: root.environment
        desktop: root.desktop
        texts: Texts.current

        readonly property bool full: layout === IptvPlayerLayouts.Layout.fullscreen
        readonly property bool side: layout === IptvPlayerLayouts.Layout.sideBySide
        // The video column: the whole width, less the channel column beside it.
        readonly property real columnWidth: side ? width - 361 : width
        readonly property real videoWidth: full ? width : side ? sideBySideVideoWidth(columnWidth, height)
                                                               : uprightVideoWidth(width, height)
        readonly property real videoHeight: full ? height : videoWidth * 9 / 16

        // The black around the video box.
        Rectangle {
            visible: !state.full
            x: 0
            width: videoArea.x
            height: videoArea.height
            color: "black"
        }
        Rectangle {
            visible: !state.full
            x: videoArea.x + videoArea.width
            width: state.columnWidth - x
            height: videoArea.height
            color: "black"
        }

        Item {
            id: videoArea

            objectName: "iptvVideoArea"
            x: state.full ? 0 : (state.columnWidth - state.videoWidth) / 2
            width: state.videoWidth
            height: state.videoHeight

            Video {
                id: video

                anchors.fill: parent
                backgroundColor: "transparent"
                Component.onCompleted: state.attachVideo(video.videoState)
            }
            IptvStatusLayer {
                anchors.fill: parent
                screen: state
            }
            // Taps, hover and the wheel over the video that no control takes.
            MouseArea {
                anchors.fill: parent
                hoverEnabled: state.desktop
                acceptedButtons: Qt.LeftButton
                cursorShape: state.overlayVisible || !state.desktop ? Qt.ArrowCursor : Qt.BlankCursor
                onClicked: state.videoTapped()
                onPositionChanged: if (state.desktop)
                    state.showControls()
                // A notch of the wheel counts as 100 pixels; scrolling up raises the volume.
                onWheel: wheel => state.wheel(wheel.pixelDelta.y !== 0 ? -wheel.pixelDelta.y
                                                                       : -wheel.angleDelta.y * 100 / 120)
            }
            IptvPlayerOverlay {
                objectName: "iptvPlayerOverlay"
                anchors.fill: parent
                screen: state
                fullscreen: state.full
                opacity: state.overlayVisible ? 1 : 0
                enabled: state.overlayVisible
                Behavior on opacity {
                    NumberAnimation {
                        duration: 300
                    }
                }
            }
        }

        // Under the video: the programme panel, then (upright) the channel list.
        Rectangle {
            id: under

            visible: !state.full
            y: videoArea.height
            width: state.columnWidth
            height: state.height - y
            color: "black"

            Flickable {
                id: panel

                readonly property real maxHeight: state.side ? under.height
                                                             : state.uprightPanelMaxHeight(under.height)
                width: parent.width
                height: Math.min(info.implicitHeight + 32, maxHeight)
                contentHeight: info.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                IptvProgrammeInfo {
                    id: info

                    x: 16
                    y: 16
                    width: panel.width - 32
                    screen: state
                }
            }
            Rectangle {
                id: divider

                visible: !state.side
                y: panel.height + 7.5
                x: 16
                width: parent.width - 32
                height: 1
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            IptvPlayerChannelList {
                objectName: "iptvChannelList"
                visible: !state.side
                y: panel.height + 16
                width: parent.width
                height: parent.height - y
                model: state.channels
                onChannelTapped: row => state.tuneRow(row)
            }
        }

        // Side by side: the channel column on the right.
        Rectangle {
            visible: state.side
            x: state.columnWidth
            width: state.width - x
            height: state.height
            color: "black"

            Rectangle {
                width: 1
                height: parent.height
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            IptvPlayerChannelList {
                objectName: "iptvSideChannelList"
                x: 1
                width: parent.width - 1
                height: parent.height
                model: state.channels
                onChannelTapped: row => state.tuneRow(row)
            }
        }

        // The full-screen overlay's channel sheet, opening at 70 % of the height.
        IptvSheet {
            id: sheet

            desktop: state.desktop
            onDismissed: state.channelSheetClosed(-1)

            IptvPlayerChannelList {
                objectName: "iptvSheetChannelList"
                width: sheet.width
                height: state.height * 0.7
                model: state.channels
                onChannelTapped: row => state.channelSheetClosed(row)
            }
        }
        Connections {
            target: state

            function onChannelSheetOpenChanged() {
                if (state.channelSheetOpen)
                    sheet.open();
                else
                    sheet.close();
            }
        }
    }
}
