import QtQuick
import Zorvan

// The landing page of one IPTV playlist: "Continue watching", "TV Guide" and
// "Categories" under a floating header (source pill, More, search), or the
// playlist's set-up view while it has no channels; the refresh toast at the
// bottom. The tab root makes one per playlist id.
Rectangle {
    id: root

    // Set by the tab root.
    property LiveTvTabRootState tabRoot: null
    property string playlistId
    property real topInset: 0
    property real bottomInset: 0

    readonly property alias homeState: home
    readonly property real headerHeight: home.headerHeight(topInset)
    readonly property real pageWidth: home.pageWidth(width)

    // The tab root's "Live TV home" focus: the page's keys.
    function requestFocus() {
        return keys.requestFocus();
    }

    objectName: "iptvHomeScreen"
    color: "black"

    IptvHomeScreenState {
        id: home

        controller: IptvScreens.controller
        playlistId: root.playlistId
        context: root
    }

    IptvDesktopKeys {
        id: keys

        anchors.fill: parent
        autofocus: false
        desktop: home.desktop
        onSearch: home.openSearch()

        IptvDesktopPage {
            anchors.fill: parent
            maximumWidth: home.desktop ? 1100 : Number.POSITIVE_INFINITY
            desktop: home.desktop

            Flickable {
                id: list

                objectName: "iptvHomeList"
                anchors.fill: parent
                contentHeight: content.height
                boundsBehavior: Flickable.DragOverBounds
                interactive: true
                clip: true

                Column {
                    id: content

                    width: list.width

                    Item {
                        width: 1
                        height: root.headerHeight
                    }

                    IptvHomeSetupView {
                        visible: home.setup
                        width: parent.width
                        height: Math.max(implicitHeight, list.height - root.headerHeight - 96 - root.bottomInset)
                        home: home
                    }

                    // The sections, each below the one before; a hidden one takes no room.
                    Item {
                        id: sections

                        visible: !home.setup
                        width: parent.width
                        height: visible ? grid.y + grid.height : 0

                        IptvHomeSectionHeader {
                            id: recentsHeader

                            visible: home.showContinueWatching
                            title: Texts.current.iptv.continueWatching
                        }
                        IptvContinueWatchingRow {
                            id: recentsRow

                            anchors.top: recentsHeader.bottom
                            visible: home.showContinueWatching
                            width: parent.width
                            home: home
                            pageWidth: root.pageWidth
                        }

                        IptvHomeSectionHeader {
                            id: guideHeader

                            anchors.top: recentsRow.bottom
                            visible: home.showGuide
                            title: Texts.current.iptv.tvGuide
                            action: "view all"
                            onActionClicked: home.openGuideAll()
                        }
                        Column {
                            id: guideRows

                            anchors.top: guideHeader.bottom
                            visible: home.showGuide
                            x: 16
                            width: parent.width - 32
                            height: visible ? implicitHeight : 0
                            spacing: 12

                            Repeater {
                                model: home.guideRows

                                delegate: IptvHomeNowRow {
                                    id: nowRow

                                    width: parent ? parent.width : 0
                                    onTapped: home.playGuideRow(nowRow.index)
                                    onTileColorReported: color => home.guideRows.setTileColor(nowRow.index, color)
                                }
                            }
                        }

                        IptvHomeSectionHeader {
                            id: categoriesHeader

                            anchors.top: guideRows.bottom
                            title: Texts.current.iptv.categories
                        }
                        IptvCategoryGrid {
                            id: grid

                            anchors.top: categoriesHeader.bottom
                            width: parent.width
                            home: home
                            pageWidth: root.pageWidth
                            // The page's view in the grid's coordinates.
                            visibleTop: list.contentY - sections.y - grid.y
                            visibleBottom: visibleTop + list.height
                        }
                    }

                    Item {
                        width: 1
                        height: 96 + root.bottomInset
                    }
                }
            }
        }

        // The dark fade behind the header; takes no input.
        Rectangle {
            width: parent.width
            height: root.headerHeight + 28
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(0, 0, 0, 0.95)
                }
                GradientStop {
                    position: (root.headerHeight - 24) / (root.headerHeight + 28)
                    color: Qt.rgba(0, 0, 0, 0.7)
                }
                GradientStop {
                    position: 1
                    color: "transparent"
                }
            }
        }

        Item {
            id: header

            x: (parent.width - width) / 2
            y: root.topInset + 8
            width: root.pageWidth - 32
            height: headerColumn.height

            // Takes every press in its area.
            MouseArea {
                anchors.fill: parent
            }

            Column {
                id: headerColumn

                width: parent.width
                spacing: 16

                Row {
                    width: parent.width
                    spacing: 12

                    LiveTvSourcePill {
                        id: sourcePill

                        objectName: "iptvHomeSourcePill"
                        width: parent.width - more.width - 12
                        glass: true
                        backdrop: list
                        text: home.playlistName
                        onTapped: if (root.tabRoot)
                            root.tabRoot.showSourcePicker(sourcePill)
                    }
                    IptvRoundButton {
                        id: more

                        objectName: "iptvHomeMore"
                        icon: 0xE5D4
                        tooltip: Texts.current.iptv.more
                        glass: true
                        backdrop: list
                        onClicked: menu.open()
                    }
                }
                IptvSearchBar {
                    objectName: "iptvHomeSearch"
                    width: parent.width
                    hint: Texts.current.common.search
                    glass: true
                    backdrop: list
                    onClicked: home.openSearch()
                }
            }
        }

        RefreshToast {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12 + root.bottomInset
            visible: home.toastVisible
            toast.name: home.playlistName
            toast.stream: home.progressStream
        }
    }

    // Any press in the page gives the page's keys the focus; the press still
    // reaches the content below (the grab is passive).
    Item {
        anchors.fill: parent
        z: 1

        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.ApprovesTakeOverByAnything
            onPressedChanged: if (pressed && home.desktop)
                keys.requestFocus()
        }
    }

    IptvSheet {
        id: menu

        objectName: "iptvHomeMenu"
        desktop: home.desktop

        // The intents of the entries below, in their order.
        readonly property var intents: [() => home.refreshNow(), () => home.addPlaylist(), () => home.managePlaylists()]

        Repeater {
            model: [Texts.current.iptv.refreshNow, Texts.current.iptv.addPlaylist, Texts.current.iptv.managePlaylists]

            delegate: IptvClickable {
                required property int index
                required property string modelData

                width: menu.width
                height: 56
                onClicked: menu.closeThen(menu.intents[index])

                Text {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    color: "white"
                    font.pixelSize: 17
                }
            }
        }
    }
}
