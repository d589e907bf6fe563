import QtQuick
import Zorvan

// The home tab: one vertical list over the screen's row model (the hero or a
// top band, the loading and error fillers, the Continue Watching row and the
// hub rows, skeleton rows, the empty message, a bottom band). Each hub row
// takes its inputs from the screen. In TV mode the spotlight layout instead:
// the focused item's backdrop, the browse rail along the bottom and the
// toolbar band with the clock. `body` is its DiscoverTabBody.
Item {
    id: root

    required property var body
    readonly property DiscoverScreenState screen: body ? body.discoverScreen : null
    // How far the page reaches past the window's right edge while the side
    // rail is wide (SideNavigationContent.overhang): the header's actions
    // draw that much further left, inside the window.
    property real overhang: 0

    objectName: "discoverScreen"
    Component.onCompleted: if (root.body) root.body.attachView(root)

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
    }

    Loader {
        objectName: "discoverTvBody"
        anchors.fill: parent
        active: root.screen !== null && root.screen.tv
        sourceComponent: tvBody
    }

    ListView {
        id: rows

        objectName: "discoverRows"
        anchors.fill: parent
        visible: !(root.screen && root.screen.tv)
        clip: true
        reuseItems: false
        cacheBuffer: 600
        model: root.screen && !root.screen.tv ? root.screen.rows : null
        delegate: Loader {
            id: row

            required property int kind
            required property int hubIndex
            required property string rowKey

            width: rows.width
            // DiscoverRowModel::Kind, in its order.
            sourceComponent: [heroRow, topSpacer, loadingRow, errorRow, hubRow, skeletonRow, emptyRow,
                              bottomBand][row.kind] || bottomBand
            onLoaded: if (row.kind === 4 && root.screen)
                          root.screen.attachHubSection(row.hubIndex, row.item)
        }
    }

    // The app bar pinned over the top of the list (desktop), out of the
    // ordinary focus traversal: Up from the top of the content reaches its
    // actions, Down goes back to it.
    ToolbarScrim {
        objectName: "discoverToolbar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        z: 2
        visible: !!root.screen && !root.screen.tv
        darkTheme: FocusTheme.dark
        surfaceColor: FocusTheme.surface

        Loader {
            id: desktopBar

            width: parent.width
            active: !!root.screen && !root.screen.tv
            sourceComponent: DiscoverAppBar {
                bar: root.screen.appBar
                screen: root.screen
                overhang: root.overhang
            }
        }
    }

    Component {
        id: tvBody

        TvSpotlightScaffold {
            id: spotlight

            objectName: "discoverSpotlight"
            Component.onCompleted: root.screen.attachSpotlight(spotlight)

            Connections {
                target: root.screen

                function onAppBarFocusRequested() {
                    tvBar.focusFirstAction();
                }
            }

            LoadingIndicatorBox {
                anchors.centerIn: parent
                visible: root.screen.tvLoading
            }

            Column {
                objectName: "discoverTvError"
                anchors.centerIn: parent
                spacing: 16
                visible: root.screen.errorMessage.length > 0
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xf8b6
                    size: 48
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.errorMessage
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
                FocusableButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.retryLabel
                    onPressed: root.screen.retry()
                }
            }

            Column {
                objectName: "discoverTvEmpty"
                anchors.centerIn: parent
                spacing: 12
                visible: root.screen.tvEmpty
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xe02c
                    size: 64
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.emptyTitle
                    color: FocusTheme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.emptySubtitle
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }

            TvBrowseRail {
                id: tvRail

                objectName: "discoverTvRail"
                visible: root.screen.hasTvHubs
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: spotlight.railArea
                screenSize: spotlight.screenSize
                Component.onCompleted: root.screen.attachTvRail(tvRail)
            }

            // The TV bar: the clock, no title.
            TvToolbarOverlay {
                width: parent.width
                toolbar: ToolbarScrim {
                    objectName: "discoverTvToolbar"
                    darkTheme: FocusTheme.dark
                    surfaceColor: FocusTheme.surface

                    DiscoverAppBar {
                        id: tvBar

                        width: parent.width
                        bar: root.screen.appBar
                        screen: root.screen
                        overhang: root.overhang
                    }
                }
            }

            ProfileSwitchingOverlay {
                visible: root.screen.appBar.switchingProfile
            }
        }
    }

    Component {
        id: heroRow

        DiscoverHero {
            screen: root.screen
            height: root.screen.heroBandHeight(Window.width > 0 ? Window.width : root.width,
                                               Window.height > 0 ? Window.height : root.height, 0)
            scrollOffset: rows.contentY - rows.originY
        }
    }

    Component {
        id: topSpacer

        Item { height: 56 + 16 }
    }

    Component {
        id: loadingRow

        Item {
            height: Math.max(200, root.height - 72)
            LoadingIndicatorBox {
                anchors.centerIn: parent
            }
        }
    }

    Component {
        id: errorRow

        Item {
            objectName: "discoverError"
            height: Math.max(240, root.height - 72)
            Column {
                anchors.centerIn: parent
                spacing: 16
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xf8b6
                    size: 48
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen ? root.screen.errorMessage : ""
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
                FocusableButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen ? root.screen.retryLabel : ""
                    onPressed: root.screen.retry()
                }
            }
        }
    }

    Component {
        id: hubRow

        HubSection {}
    }

    Component {
        id: skeletonRow

        Item {
            height: 16 + 24 + 16 + 200 + 16
            Rectangle {
                x: 16; y: 16
                width: 200; height: 24; radius: 4
                color: FocusTheme.surface
            }
            Row {
                x: 16; y: 16 + 24 + 16
                spacing: 12
                Repeater {
                    model: 5
                    Rectangle { width: 140; height: 200; radius: 8; color: FocusTheme.surface }
                }
            }
        }
    }

    Component {
        id: emptyRow

        Item {
            objectName: "discoverEmpty"
            height: Math.max(240, root.height - 72)
            Column {
                anchors.centerIn: parent
                spacing: 12
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xe02c
                    size: 64
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen ? root.screen.emptyTitle : ""
                    color: FocusTheme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen ? root.screen.emptySubtitle : ""
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }
        }
    }

    Component {
        id: bottomBand

        Item { height: 24 }
    }

    // Over everything while a profile switch from the user menu runs.
    Loader {
        anchors.fill: parent
        z: 10
        active: !!root.screen && !root.screen.tv && root.screen.appBar.switchingProfile
        sourceComponent: ProfileSwitchingOverlay {}
    }

    Connections {
        target: root.screen

        function onScrollToTopRequested() {
            rows.positionViewAtBeginning();
        }

        function onViewFocusRequested() {
            root.forceActiveFocus();
        }

        function onAppBarFocusRequested() {
            if (!root.screen.tv && desktopBar.item)
                desktopBar.item.focusFirstAction();
        }
    }
}
