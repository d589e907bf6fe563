import QtQuick
import Zorvan

// The explore tab over the active catalog source. On the desktop one
// vertical list: the app bar (the title or the source switcher, Refresh), the
// search field, then the search results, a spinner, the error or empty state,
// or one hub row per explore row; pulling the list down past its top
// refreshes. In TV mode the spotlight layout: the focused card's backdrop,
// the browse rail along the bottom and the toolbar (source switcher, Search,
// Refresh) at the top right. `body` is its ExploreTabBody; the state
// (ExploreScreenState) decides everything.
Item {
    id: root

    required property var body
    readonly property ExploreScreenState screen: body ? body.exploreScreen : null
    readonly property bool tv: root.screen !== null && root.screen.tv
    // How far the page reaches past the window's right edge while the side
    // rail is wide (SideNavigationContent.overhang): the header's actions
    // draw that much further left, inside the window.
    property real overhang: 0

    objectName: "exploreScreen"
    Component.onCompleted: if (root.body && root.body.attachView) root.body.attachView(root)

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
    }

    TextEditingController {
        id: searchController

        onValueChanged: if (root.screen) root.screen.search.searchText = text
    }

    Connections {
        target: root.screen

        function onSearchFieldFocusRequested() {
            rows.positionViewAtBeginning();
            if (rows.headerItem)
                rows.headerItem.focusField();
        }
        function onSearchTextRequested(text) {
            if (searchController.text !== text)
                searchController.text = text;
        }
        function onToolbarFocusRequested() {
            if (tvLoader.item)
                tvLoader.item.focusToolbar();
        }
    }

    // ---- desktop ----

    ListView {
        id: rows

        objectName: "exploreRows"
        anchors.fill: parent
        visible: !root.tv
        clip: true
        reuseItems: false
        cacheBuffer: 600
        boundsBehavior: Flickable.DragOverBounds
        model: root.screen && !root.tv && root.screen.content === ExploreScreenState.Rows ? root.screen.rows : null
        header: root.screen ? pageHeader : null
        footer: Item { height: 16 }
        delegate: HubSection {
            id: section

            required property string hubKey
            required property int rowIndex

            objectName: "exploreHub:" + hubKey
            width: rows.width
            Component.onCompleted: root.screen.attachHubSection(section.rowIndex, section)
            onRowIndexChanged: root.screen.attachHubSection(section.rowIndex, section)
        }
        // Pulling past the top and letting go refreshes.
        onDragEnded: if (root.screen && contentY - originY < -72) root.screen.pullToRefresh()
    }

    LoadingIndicatorBox {
        objectName: "exploreRefreshIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        z: 3
        size: 28
        visible: !root.tv && root.screen !== null && root.screen.refreshing
    }

    Component {
        id: pageHeader

        Column {
            // The search field's text input takes the focus.
            function focusField() {
                field.requestFocus();
            }

            width: rows.width

            // The app bar: the title, then Refresh.
            Item {
                objectName: "exploreAppBar"
                width: parent.width
                height: 56

                Text {
                    objectName: "exploreTitle"
                    visible: !root.screen.showSwitcher
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.screen.title
                    color: FocusTheme.onSurface
                    font.pixelSize: 22
                    font.bold: true
                }
                Loader {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    active: root.screen.showSwitcher
                    sourceComponent: ExploreSourceSwitcher {
                        screen: root.screen
                    }
                }

                FocusableActionBarState {
                    id: appBarActions

                    objectName: "exploreAppBarActions"
                    anchors.right: parent.right
                    transform: Translate {
                        x: -root.overhang
                    }
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: refreshSlot.width
                    height: refreshSlot.height
                    onNavigateDown: root.screen.focusSearchField()
                    onNavigateLeft: root.screen.focusSidebar()

                    FocusableWrapper {
                        id: refreshSlot

                        objectName: "exploreRefresh"
                        width: 44
                        height: 44
                        borderRadius: 20
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.common.refresh
                        Component.onCompleted: appBarActions.attachAction(0, desktopRefreshAction, refreshSlot)

                        AppIcon {
                            anchors.centerIn: parent
                            icon: 0xe5d5
                            size: 24
                            color: FocusTheme.onSurface
                        }
                        ClickableCursor {
                            anchors.fill: parent
                        }
                        TapHandler {
                            onTapped: root.screen.refreshFromAppBar()
                        }
                    }
                }
                FocusableAction {
                    id: desktopRefreshAction

                    actionId: "refresh"
                    onPressed: root.screen.refreshFromAppBar()
                }
            }

            SearchInputField {
                id: field

                x: 24
                width: Math.min(parent.width - 48, 720)
                height: 48
                controller: searchController
                hintText: root.screen.searchHint
                focusLabel: "ExploreSearch"
                hasText: root.screen.search.hasSearchText
                onNavigateLeft: root.screen.focusSidebar()
                onNavigateDown: root.screen.navigateDownFromSearchField()
                onSubmitted: root.screen.search.handleSearchSubmit()
                Component.onCompleted: root.screen.search.searchFocusAnchor.parent = field.field
            }

            Item { width: 1; height: 16 }

            // What shows instead of the rows: the search results, a spinner,
            // the error or the empty state.
            Item {
                id: filler

                readonly property int content: root.screen.content

                width: parent.width
                height: content === ExploreScreenState.Rows ? 0 : Math.max(240, root.height - 56 - 48 - 16)
                visible: content !== ExploreScreenState.Rows

                LoadingIndicatorBox {
                    anchors.centerIn: parent
                    visible: filler.content === ExploreScreenState.Loading
                             || (filler.content === ExploreScreenState.SearchResults
                                 && root.screen.searchView === ExploreScreenState.Searching)
                }

                Column {
                    objectName: "exploreError"
                    anchors.centerIn: parent
                    spacing: 16
                    visible: filler.content === ExploreScreenState.Error
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: 0xf8b6
                        size: 48
                        color: FocusTheme.textMuted
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.screen.errorText
                        color: FocusTheme.text
                        font.pixelSize: 16
                    }
                    FocusableButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Texts.current.common.retry
                        onPressed: root.screen.reload()
                    }
                }

                Column {
                    objectName: "exploreEmpty"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 560)
                    spacing: 12
                    visible: filler.content === ExploreScreenState.Empty
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: 0xe87a
                        size: 64
                        color: FocusTheme.textMuted
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.screen.emptyMessage
                        color: FocusTheme.text
                        font.pixelSize: 16
                    }
                }

                Column {
                    objectName: "exploreSearchMessage"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 560)
                    spacing: 12
                    visible: filler.content === ExploreScreenState.SearchResults
                             && (root.screen.searchView === ExploreScreenState.Failed
                                 || root.screen.searchView === ExploreScreenState.NoResults)
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: root.screen.searchView === ExploreScreenState.Failed ? 0xf8b6 : 0xea76
                        size: 80
                        color: FocusTheme.textMuted
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.screen.searchView === ExploreScreenState.Failed
                              ? Texts.current.explore.searchFailed : root.screen.searchEmptyText
                        color: FocusTheme.text
                        font.pixelSize: 16
                    }
                }

                ListView {
                    id: results

                    objectName: "exploreSearchResults"
                    anchors.fill: parent
                    clip: true
                    visible: filler.content === ExploreScreenState.SearchResults
                             && root.screen.searchView === ExploreScreenState.Results
                    model: visible ? root.screen.resultCount : 0
                    spacing: 4
                    topMargin: 16
                    bottomMargin: 16
                    leftMargin: 16
                    rightMargin: 16
                    delegate: FocusableMediaCard {
                        id: resultCard

                        required property int index

                        objectName: "exploreSearchResult:" + index
                        width: results.width - 32
                        height: card ? card.listPosterHeight + 16 : 121
                        card: root.screen.resultCardAt(index)
                        disableScale: true
                        Component.onCompleted: if (index === 0) root.screen.search.firstResultFocusAnchor.parent = resultCard
                        onNavigateLeft: root.screen.focusSidebar()
                        onNavigateUp: index === 0 ? root.screen.navigateUpFromFirstResult()
                                                  : results.itemAtIndex(index - 1).requestFocus()
                    }

                    Connections {
                        target: root.screen.search

                        function onFirstResultFocusRequested() {
                            results.positionViewAtIndex(0, ListView.Center);
                        }
                    }
                }
            }
        }
    }

    // ---- TV ----

    Loader {
        id: tvLoader

        objectName: "exploreTvBody"
        anchors.fill: parent
        active: root.tv
        sourceComponent: tvBody
    }

    Component {
        id: tvBody

        TvSpotlightScaffold {
            id: spotlight

            function focusToolbar() {
                tvActions.requestFocusOnFirst();
            }

            objectName: "exploreSpotlight"
            Component.onCompleted: root.screen.attachSpotlight(spotlight)

            LoadingIndicatorBox {
                anchors.centerIn: parent
                visible: root.screen.content === ExploreScreenState.Loading
            }

            Column {
                objectName: "exploreTvError"
                anchors.centerIn: parent
                spacing: 16
                visible: root.screen.content === ExploreScreenState.Error
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xf8b6
                    size: 48
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.errorText
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
                FocusableButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.current.common.retry
                    onPressed: root.screen.reload()
                }
            }

            Column {
                objectName: "exploreTvEmpty"
                anchors.centerIn: parent
                spacing: 12
                visible: root.screen.content === ExploreScreenState.Empty
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xe87a
                    size: 64
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen.emptyMessage
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
            }

            TvBrowseRail {
                id: tvRail

                objectName: "exploreTvRail"
                visible: root.screen.content === ExploreScreenState.Rows
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: spotlight.railArea
                screenSize: spotlight.screenSize
                Component.onCompleted: root.screen.attachTvRail(tvRail)
            }

            // The toolbar over the top, right-aligned.
            FocusableActionBarState {
                id: tvActions

                objectName: "exploreTvToolbar"
                anchors.top: parent.top
                anchors.right: parent.right
                transform: Translate {
                    x: -root.overhang
                }
                anchors.topMargin: 16
                anchors.rightMargin: 24
                width: toolbarRow.implicitWidth
                height: toolbarRow.implicitHeight
                onNavigateDown: root.screen.focusRail()
                onNavigateLeft: root.screen.focusSidebar()
                onBack: root.screen.focusSidebar()

                Row {
                    id: toolbarRow

                    spacing: 4

                    FocusableWrapper {
                        id: switcherSlot

                        readonly property bool shown: root.screen.tvActions.indexOf("switcher") >= 0

                        objectName: "exploreTvSwitcherAction"
                        FocusNode.debugLabel: "ExploreSourceSwitcher"
                        visible: shown
                        canRequestFocus: shown
                        width: switcher.implicitWidth
                        height: 44
                        borderRadius: 20
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.explore.selectSource
                        onShownChanged: shown ? tvActions.attachAction(0, switcherAction, switcherSlot)
                                              : tvActions.detachAction(0)
                        Component.onCompleted: if (shown) tvActions.attachAction(0, switcherAction, switcherSlot)

                        ExploreSourceSwitcher {
                            id: switcher

                            anchors.centerIn: parent
                            screen: root.screen
                            tv: true
                        }
                    }

                    FocusableWrapper {
                        id: searchSlot

                        readonly property bool shown: root.screen.tvActions.indexOf("search") >= 0

                        objectName: "exploreTvSearch"
                        visible: shown
                        canRequestFocus: shown
                        width: 44
                        height: 44
                        borderRadius: 20
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.common.search
                        onShownChanged: shown ? tvActions.attachAction(1, searchAction, searchSlot)
                                              : tvActions.detachAction(1)
                        Component.onCompleted: if (shown) tvActions.attachAction(1, searchAction, searchSlot)

                        AppIcon {
                            anchors.centerIn: parent
                            icon: 0xef7a
                            size: 24
                            color: FocusTheme.onSurface
                        }
                        TapHandler {
                            onTapped: root.screen.openCatalogSearch()
                        }
                    }

                    FocusableWrapper {
                        id: tvRefreshSlot

                        objectName: "exploreTvRefresh"
                        width: 44
                        height: 44
                        borderRadius: 20
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.common.refresh
                        Component.onCompleted: tvActions.attachAction(2, tvRefreshAction, tvRefreshSlot)

                        AppIcon {
                            anchors.centerIn: parent
                            icon: 0xe5d5
                            size: 24
                            color: FocusTheme.onSurface
                        }
                        TapHandler {
                            onTapped: root.screen.reload()
                        }
                    }
                }
            }

            FocusableAction {
                id: switcherAction

                actionId: "sourceSwitcher"
                onPressed: switcher.openMenu()
            }
            FocusableAction {
                id: searchAction

                actionId: "search"
                onPressed: root.screen.openCatalogSearch()
            }
            FocusableAction {
                id: tvRefreshAction

                actionId: "refresh"
                onPressed: root.screen.reload()
            }
        }
    }
}
