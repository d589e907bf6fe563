import QtQuick
import Zorvan

// The controls over the IPTV video: Back, the channel and captions on top,
// the play controls in the centre while playing, and at the bottom the
// timeshift bar or the now/next block, the volume and the full-screen button.
Item {
    id: root

    required property IptvPlayerScreenState screen
    property bool fullscreen: false

    readonly property bool playing: screen.status === IptvPlayerScreenState.Status.playing
    readonly property bool showsVolume: width >= 480 && screen.volume !== null

    // The shade, darkest at the top and the bottom.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0, 0, 0.6)
            }
            GradientStop {
                position: root.fullscreen ? 0.25 : 0.35
                color: "transparent"
            }
            GradientStop {
                position: root.fullscreen ? 0.4 : 0.6
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, root.fullscreen ? 0.9 : 0.5)
            }
        }
    }

    Row {
        id: topRow

        x: 12
        y: 8
        width: parent.width - 24
        height: 40
        spacing: 10

        IptvOverlayButton {
            objectName: "iptvBackButton"
            icon: 0xE313
            label: Texts.current.common.back
            onTapped: root.screen.close()
        }
        ChannelArt {
            objectName: "iptvChannelLogo"
            visible: root.screen.hasChannel
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            height: 34
            radius: 6
            logoScale: 0.62
            name: root.screen.channelName
            logoUrl: root.screen.channelLogoUrl
        }
        Text {
            objectName: "iptvChannelTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: topRow.width - x - trailing.width - topRow.spacing
            text: root.screen.channelTitle
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
    Row {
        id: trailing

        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 8
        spacing: 10

        IptvOverlayButton {
            objectName: "iptvCaptionsButton"
            icon: root.screen.captions ? 0xE01C : 0xF1DC
            label: root.screen.captions ? Texts.current.iptv.captionsOff : Texts.current.iptv.captionsOn
            onTapped: root.screen.toggleCaptions()
        }
        IptvOverlayButton {
            objectName: "iptvChannelsButton"
            visible: root.fullscreen
            icon: 0xE896
            label: Texts.current.iptv.channels
            onTapped: root.screen.showChannelSheet()
        }
    }

    Row {
        anchors.centerIn: parent
        visible: root.playing
        spacing: 28

        IptvOverlayButton {
            objectName: "iptvBack10Button"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 48
            icon: 0xE059
            label: Texts.current.iptv.backTenSeconds
            onTapped: root.screen.skip(-10)
        }
        IptvOverlayButton {
            objectName: "iptvPlayPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 60
            icon: root.screen.paused ? 0xE037 : 0xE034
            label: root.screen.paused ? Texts.current.common.play : Texts.current.common.pause
            onTapped: root.screen.togglePause()
        }
        IptvOverlayButton {
            objectName: "iptvForward10Button"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 48
            icon: 0xE056
            label: Texts.current.iptv.forwardTenSeconds
            onTapped: root.screen.skip(10)
        }
    }

    Column {
        id: bottom

        x: 12
        width: parent.width - 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 8

        IptvTimeshiftBar {
            visible: root.fullscreen && root.playing
            width: parent.width
            bar: root.screen.timeshiftBar
            onGoLive: root.screen.goLive()
        }
        Item {
            width: parent.width
            height: Math.max(40, wide.height)

            Item {
                id: wide

                width: parent.width - (volume.visible ? volume.width + 10 : 0) - (fullscreenButton.visible ? fullscreenButton.width + 10 : 0)
                height: nowNext.visible ? nowNext.implicitHeight : windowedBar.implicitHeight
                anchors.bottom: parent.bottom

                IptvProgrammeInfo {
                    id: nowNext

                    objectName: "iptvNowNext"
                    width: parent.width
                    visible: root.fullscreen && root.screen.hasChannel
                    screen: root.screen
                    compact: true
                }
                IptvTimeshiftBar {
                    id: windowedBar

                    anchors.bottom: parent.bottom
                    width: parent.width
                    visible: !nowNext.visible && root.playing
                    bar: root.screen.timeshiftBar
                    onGoLive: root.screen.goLive()
                }
            }
            VolumeControl {
                id: volume

                anchors.right: fullscreenButton.visible ? fullscreenButton.left : parent.right
                anchors.rightMargin: fullscreenButton.visible ? 10 : 0
                anchors.bottom: parent.bottom
                visible: root.showsVolume
                focusable: false
                controller: root.screen.volume
            }
            IptvOverlayButton {
                id: fullscreenButton

                objectName: "iptvFullscreenButton"
                visible: root.screen.canFullscreen
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                icon: root.fullscreen ? 0xE5D1 : 0xE5D0
                label: root.fullscreen ? Texts.current.iptv.exitFullScreen : Texts.current.iptv.fullScreen
                onTapped: root.screen.setFullscreen(!root.fullscreen)
            }
        }
    }
}
