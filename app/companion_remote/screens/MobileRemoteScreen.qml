import QtQuick
import Zorvan

// The remote side of the companion remote: the page with which this device
// steers another instance. While not connected it shows the discovery view;
// while connected the remote control (the Remote tab with its D-pad, the Play
// tab and the More tab); while the provider reconnects the reconnecting
// panel. Every control sends one command through the screen's state. The
// controls take the focus in the ordinary order and have no keys of their own.
Item {
    id: root

    required property MobileRemoteScreenState screen
    readonly property var texts: Texts.current.companionRemote
    readonly property var remoteTexts: Texts.current.companionRemote.remote
    readonly property var common: Texts.current.common

    objectName: "MobileRemoteScreen"

    Connections {
        target: root.screen

        function onSearchSheetRequested() {
            sheets.showPage(searchSheet, {
                "showDragHandle": true
            });
        }
        function onSearchSheetClosed() {
            sheets.closeSheet();
        }
    }

    Component {
        id: searchSheet

        SearchBottomSheet {
            screen: root.screen
        }
    }

    // The search sheet opens in the page's own host.
    OverlaySheetHost {
        id: sheets

        objectName: "MobileRemoteSheetHost"
        anchors.fill: parent

        FocusedScrollScaffold {
            id: scaffold

            anchors.fill: parent
            title: root.texts.title
            actions: [
                FocusableWrapper {
                    objectName: "RemoteDisconnect"
                    visible: root.screen.isConnected
                    width: 40
                    height: 40
                    borderRadius: 20
                    useBackgroundFocus: true
                    disableScale: true
                    semanticLabel: root.common.disconnect
                    onSelect: root.screen.requestDisconnect()

                    AppIcon {
                        anchors.centerIn: parent
                        icon: 0xE16F
                        size: 22
                        color: FocusTheme.text
                    }
                    ClickableCursor {
                        anchors.fill: parent
                    }
                    TapHandler {
                        onTapped: root.screen.requestDisconnect()
                    }
                }
            ]

            Item {
                id: body

                width: parent.width
                height: Math.max(discoveryLoader.item ? discoveryLoader.item.contentHeight : 0,
                                 reconnectingLoader.item ? reconnectingLoader.item.implicitHeight + 64 : 0,
                                 remoteLoader.item ? remoteLoader.item.implicitHeight : 0)

                Loader {
                    id: discoveryLoader

                    objectName: "RemoteDiscoveryLoader"
                    active: root.screen.body === MobileRemoteScreenState.Body.discovery && root.screen.discoveryView !== null
                    width: parent.width
                    sourceComponent: DiscoveryView {
                        view: root.screen.discoveryView
                        height: contentHeight
                        interactive: false
                    }
                }

                Loader {
                    id: reconnectingLoader

                    objectName: "RemoteReconnectingLoader"
                    active: root.screen.body === MobileRemoteScreenState.Body.reconnecting
                    width: parent.width
                    y: 32
                    sourceComponent: Column {
                        objectName: "RemoteReconnectingPanel"
                        spacing: 16

                        LoadingIndicatorBox {
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: 36
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.remoteTexts.reconnecting
                            color: FocusTheme.text
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "RemoteAttemptText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.screen.attemptText
                            color: FocusTheme.textMuted
                            font.pixelSize: 14
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 12

                            FocusableButton {
                                objectName: "RemoteCancelReconnect"
                                text: root.common.cancel
                                filled: false
                                onPressed: root.screen.cancelReconnect()
                            }
                            FocusableButton {
                                objectName: "RemoteRetryNow"
                                text: root.remoteTexts.retryNow
                                onPressed: root.screen.retryReconnectNow()
                            }
                        }
                    }
                }

                Loader {
                    id: remoteLoader

                    objectName: "RemoteControlLoader"
                    active: root.screen.body === MobileRemoteScreenState.Body.remote
                    width: root.screen.isDesktop ? Math.min(400, parent.width) : parent.width
                    anchors.horizontalCenter: parent.horizontalCenter
                    sourceComponent: remoteControl
                }
            }
        }
    }

    Component {
        id: remoteControl

        Column {
            id: control

            objectName: "RemoteControl"

            // The connected device.
            Rectangle {
                objectName: "RemoteDeviceHeader"
                visible: root.screen.hasConnectedDevice
                width: parent.width
                height: visible ? 64 : 0
                color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.16)

                Row {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE30A
                        size: 28
                        color: FocusTheme.primary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            objectName: "RemoteDeviceName"
                            text: root.screen.deviceName
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Text {
                            text: root.screen.devicePlatform
                            color: FocusTheme.textMuted
                            font.pixelSize: 12
                        }
                    }
                }
                Rectangle {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: "#4CAF50"
                }
            }

            Column {
                x: 16
                width: parent.width - 32
                topPadding: 16
                bottomPadding: 16
                spacing: 24

                // The tab selector: one segment selected, no check mark.
                Row {
                    id: tabs

                    readonly property var labels: [root.remoteTexts.tabRemote, root.remoteTexts.tabPlay,
                        root.remoteTexts.tabMore]

                    objectName: "RemoteTabs"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: 3

                        delegate: FocusableButton {
                            required property int index

                            objectName: "RemoteTabSegment[" + index + "]"
                            width: (tabs.width - 2 * tabs.spacing) / 3
                            text: tabs.labels[index]
                            filled: root.screen.selectedTab === index
                            backgroundColor: FocusTheme.primary
                            foregroundColor: filled ? FocusTheme.filledButtonForeground : FocusTheme.text
                            onPressed: root.screen.selectedTab = index
                        }
                    }
                }

                // Remote: Home, Back, Menu; the D-pad; the tab chips.
                Column {
                    objectName: "RemoteTab"
                    visible: root.screen.selectedTab === 0
                    width: parent.width
                    spacing: 32

                    Row {
                        id: navigationRow

                        readonly property real gap: (width - home.width - back.width - menu.width) / 4

                        width: parent.width
                        leftPadding: gap
                        spacing: gap

                        RemoteButton {
                            id: home

                            objectName: "RemoteHome"
                            icon: 0xE88A
                            label: root.common.home
                            onActivated: root.screen.send("home")
                        }
                        RemoteButton {
                            id: back

                            objectName: "RemoteBack"
                            icon: 0xE5C4
                            label: root.common.back
                            onActivated: root.screen.send("back")
                        }
                        RemoteButton {
                            id: menu

                            objectName: "RemoteMenu"
                            icon: 0xE5D2
                            label: root.remoteTexts.menu
                            onActivated: root.screen.send("contextMenu")
                        }
                    }
                    DPad {
                        anchors.horizontalCenter: parent.horizontalCenter
                        screen: root.screen
                    }
                    Column {
                        objectName: "RemoteTabChips"
                        visible: root.screen.tabChips.count > 0
                        width: parent.width
                        spacing: 12

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.remoteTexts.tabNavigation
                            color: FocusTheme.text
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Flow {
                            id: chipFlow

                            // A single row is centred; longer ones wrap from the left.
                            readonly property real naturalWidth: {
                                let total = -spacing;
                                for (let i = 0; i < chipRepeater.count; ++i) {
                                    const chip = chipRepeater.itemAt(i);
                                    total += (chip ? chip.implicitWidth : 0) + spacing;
                                }
                                return Math.max(0, total);
                            }

                            width: parent.width
                            leftPadding: Math.max(0, (width - naturalWidth) / 2)
                            spacing: 8

                            Repeater {
                                id: chipRepeater

                                model: root.screen.tabChips

                                delegate: RemoteChip {
                                    required property int index
                                    required label
                                    required icon

                                    objectName: "RemoteChip[" + index + "]"
                                    onActivated: root.screen.activateChip(index)
                                }
                            }
                        }
                    }
                }

                // Play: track, seek and volume rows.
                Column {
                    objectName: "PlayTab"
                    visible: root.screen.selectedTab === 1
                    width: parent.width
                    spacing: 24

                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 24

                        RemoteButton {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE045
                            label: root.remoteTexts.previous
                            onActivated: root.screen.send("previousTrack")
                        }
                        RemoteButton {
                            objectName: "RemotePlayPause"
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE037
                            label: root.remoteTexts.playPause
                            buttonSize: 64
                            iconSize: 36
                            onActivated: root.screen.send("playPause")
                        }
                        RemoteButton {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE044
                            label: root.remoteTexts.next
                            onActivated: root.screen.send("nextTrack")
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 24

                        RemoteButton {
                            icon: 0xE020
                            label: root.remoteTexts.seekBack
                            onActivated: root.screen.send("seekBackward")
                        }
                        RemoteButton {
                            icon: 0xE047
                            label: root.remoteTexts.stop
                            onActivated: root.screen.send("stop")
                        }
                        RemoteButton {
                            icon: 0xE01F
                            label: root.remoteTexts.seekForward
                            onActivated: root.screen.send("seekForward")
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.remoteTexts.volume
                        color: FocusTheme.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 24

                        RemoteButton {
                            icon: 0xE04F
                            label: root.common.mute
                            onActivated: root.screen.send("volumeMute")
                        }
                        RemoteButton {
                            icon: 0xE04D
                            label: root.remoteTexts.volumeDown
                            onActivated: root.screen.send("volumeDown")
                        }
                        RemoteButton {
                            icon: 0xE050
                            label: root.remoteTexts.volumeUp
                            onActivated: root.screen.send("volumeUp")
                        }
                    }
                }

                // More: the search card, or the player's cards.
                Flow {
                    objectName: "MoreTab"
                    visible: root.screen.selectedTab === 2
                    width: Math.min(parent.width, root.screen.moreCards.count * 112 - 12)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12

                    Repeater {
                        model: root.screen.moreCards

                        delegate: RemoteCard {
                            required property int index
                            required label
                            required icon

                            objectName: "RemoteCard[" + index + "]"
                            onActivated: root.screen.activateCard(index)
                        }
                    }
                }
            }
        }
    }
}
