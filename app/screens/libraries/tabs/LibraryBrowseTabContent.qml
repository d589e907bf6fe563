import QtQuick
import Zorvan

// The browse tab's page: one virtualised list of rows of cards over
// the tab's state (a row of grid cells, or one list row each in list mode),
// with the chips bar as a pull-back header, skeletons for the cells whose
// items have not arrived, the states without items (the folder tree among
// them) and the alpha bar at the right edge. The state decides; this only
// lays out and forwards input.
Item {
    id: root

    required property LibraryBrowseTabState tab
    // The alpha bar's own state, made by the tab.
    property AlphaJumpBarState alphaBar: tab.letters.alphaBar
    readonly property bool isList: tab.layout.listMode
    property int columns: isList ? 1 : Math.max(1, geometry.columnCount)
    // The alpha bar costs no column: the columns are counted as with an 8 px
    // right margin and the cards narrow instead.
    readonly property var geometry: MediaGridRules.resolve(width - 16, width, height, tab.layout.density, tab.layout.fullCardLayout,
                                                           tab.layout.cardShape, tab.layout.wideArtwork)
    readonly property real spacing: isList ? 0 : geometry.spacing
    readonly property real cellWidth: (width - 8 - tab.rightPadding - (columns - 1) * spacing) / columns
    readonly property real cellHeight: isList ? tab.layout.listRowExtent
                                              : geometry.cellHeight * (cellWidth / Math.max(1, geometry.cellWidth))
    readonly property real rowExtent: isList ? tab.layout.listRowExtent : cellHeight + spacing
    // Every input of the scroll metrics the tab keeps.
    readonly property var layoutKey: [isList, columns, rowExtent, cellWidth, cellHeight, tab.layout.cardShape,
                                      tab.layout.wideArtwork, tab.layout.density]

    function reportGeometry() {
        if (isList)
            tab.layout.useListScrollMetrics();
        else
            tab.scroll.setGridGeometry(columns, rowExtent, cellWidth, cellHeight);
    }

    onLayoutKeyChanged: reportGeometry()
    Component.onCompleted: reportGeometry()

    Connections {
        target: root.tab.scroll
        function onScrollRequested(offset, animate, requestId) {
            if (animate) {
                scrollAnimation.requestId = requestId;
                scrollAnimation.to = list.originY - list.topMargin + offset;
                scrollAnimation.restart();
            } else {
                list.contentY = list.originY - list.topMargin + offset;
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation

        property int requestId: 0

        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
        onFinished: root.tab.scroll.onScrollAnimationFinished(requestId)
    }

    ListView {
        id: list

        // 0 at the very top, above the chips bar and the top padding.
        readonly property real innerOffset: contentY - originY + topMargin

        anchors.fill: parent
        // Rows scrolled up stay inside the list, off the page's tab bar.
        clip: true
        cacheBuffer: 0
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        headerPositioning: ListView.PullBackHeader
        model: root.tab.contentState === LibraryBrowseTabState.Content.items ? Math.ceil(root.tab.totalCount / root.columns) : 0
        header: root.tab.usesMobileBrowseOptions ? null : chipsBar
        topMargin: root.tab.usesMobileBrowseOptions ? 0 : 6

        // The position, the viewport's height and the largest position, as
        // the tab keeps them to scroll a focused row into view. Each changes
        // on its own: the first page's rows make the content taller without
        // moving it, and the list gets its height after it is made.
        function reportScroll() {
            root.tab.onScrollChanged(Math.max(0, innerOffset), height,
                                     Math.max(0, contentHeight + topMargin + bottomMargin - height));
        }

        onMovementStarted: root.tab.scroll.onScrollStarted()
        onMovementEnded: root.tab.scroll.onScrollEnded()
        onFlickStarted: root.tab.scroll.onScrollStarted()
        onContentYChanged: reportScroll()
        onContentHeightChanged: reportScroll()
        onHeightChanged: reportScroll()
        Component.onCompleted: reportScroll()

        delegate: Item {
            id: rowItem

            required property int index
            width: list.width
            height: root.rowExtent

            Row {
                x: 8
                spacing: root.spacing
                Repeater {
                    // This row's cells of the tab's grid: a page or a focus move
                    // changes only the cells it concerns.
                    model: LibraryGridRowModel {
                        source: root.tab.grid
                        first: rowItem.index * root.columns
                        count: root.columns
                    }
                    delegate: Item {
                        id: cell

                        required property int index
                        required property MediaCardState card
                        required property bool focused
                        readonly property int itemIndex: rowItem.index * root.columns + index
                        // The card drawn while the cell has one. It keeps the last card when the
                        // cell loses its item, so the card's own bindings never see a null state
                        // while the loader below swaps it for a skeleton.
                        property MediaCardState shownCard: card
                        onCardChanged: if (card) shownCard = card
                        readonly property Item anchor: root.tab.cellFocusAnchor(itemIndex)

                        width: root.cellWidth
                        height: root.cellHeight
                        Component.onCompleted: {
                            shownCard = card;
                            if (anchor) { anchor.parent = cell; anchor.width = cell.width; anchor.height = cell.height }
                        }

                        Loader {
                            anchors.fill: parent
                            sourceComponent: cell.card ? cardComponent : skeletonComponent
                        }
                        Component {
                            id: cardComponent
                            MediaCard {
                                objectName: root.isList ? "mediaListRow" : "mediaCard"
                                // The first list row's own height becomes every row's.
                                readonly property bool measured: root.isList && cell.itemIndex === 0
                                card: cell.shownCard
                                width: cell.width
                                height: cell.height
                                focusLocked: true
                                lockedFocus: cell.focused
                                onImplicitHeightChanged: if (measured) root.tab.layout.setListRowHeight(implicitHeight)
                                Component.onCompleted: if (measured) root.tab.layout.setListRowHeight(implicitHeight)
                            }
                        }
                        Component {
                            id: skeletonComponent
                            SkeletonMediaCard {
                                objectName: "skeletonCard"
                                width: cell.width
                                height: cell.height
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: chipsBar

        Rectangle {
            width: list.width
            height: 32
            z: 2
            color: FocusTheme.background

            Row {
                x: 16
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter

                BrowseChip {
                    label: root.tab.options.groupingLabel
                    anchorItem: root.tab.focusNodes.chipFocusAnchor("grouping_chip")
                    onActivated: root.tab.options.activateChip("grouping_chip")
                }
                BrowseChip {
                    visible: root.tab.options.filtersChipVisible
                    label: root.tab.options.filtersLabel
                    anchorItem: root.tab.focusNodes.chipFocusAnchor("filters_chip")
                    onActivated: root.tab.options.activateChip("filters_chip")
                }
                BrowseChip {
                    visible: root.tab.options.sortChipVisible
                    label: root.tab.options.sortLabel
                    anchorItem: root.tab.focusNodes.chipFocusAnchor("sort_chip")
                    onActivated: root.tab.options.activateChip("sort_chip")
                }
            }
        }
    }

    component BrowseChip: Rectangle {
        id: chip

        property string label
        property Item anchorItem
        readonly property bool focused: root.tab.focusNodes.focusRevision >= 0 && root.tab.focusNodes.isNodeFocused(anchorItem)
        signal activated()

        width: chipText.implicitWidth + 24
        height: 28
        radius: 14
        color: focused ? FocusTheme.text : FocusTheme.outline
        Component.onCompleted: if (anchorItem) { anchorItem.parent = chip; anchorItem.width = chip.width; anchorItem.height = chip.height }

        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.focused ? FocusTheme.background : FocusTheme.textMuted
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        TapHandler {
            onTapped: chip.activated()
        }
    }

    LibraryBrowseStates {
        anchors.fill: parent
        anchors.topMargin: root.tab.usesMobileBrowseOptions ? 0 : 38
        tab: root.tab
    }

    AlphaJumpBar {
        objectName: "alphaJumpBar"
        visible: root.tab.showAlphaBar && !root.tab.isPhone && root.alphaBar !== null
        bar: root.alphaBar
        label: root.tab.alphabetLabel
        anchorItem: root.tab.focusNodes.alphaBarFocusAnchor()
        width: 20
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.top: parent.top
        anchors.topMargin: 56
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
    }

    AlphaScrollHandle {
        visible: root.tab.showAlphaBar && root.tab.isPhone
        handle: root.tab.letters.scrollHandle
        label: root.tab.alphabetLabel
        hint: root.tab.alphabetHint
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
