import QtQuick
import Zorvan

// The frame of a list page of one subject, as one virtualised ListView over
// its rows (ListPageRowModel): the app bar with the page's actions, an
// optional header, the state row, the grid as rows of cards (skeletons where
// an item has not loaded), the continuation row and the bottom inset.
// `page` is the page's state (BaseMediaListDetailScreen or
// HubDetailScreenState); `stateRow`, `continuationRow` (each a
// ListPageRowModel.RowState) and the grid cells come from it.
FocusScope {
    id: root

    required property var page
    property Component header: null
    property Component titleExtra: null
    property int stateRow: page ? page.stateRow : ListPageRowModel.None
    property int continuationRow: ListPageRowModel.None
    property string continuationError: ""
    property var retryAnchor: null
    property Component content: null
    readonly property var geometry: MediaGridRules.resolve(width - 16, width, height, page ? page.density : 3,
                                                           page ? page.fullCardLayout : false,
                                                           page && page.cardShape !== undefined ? page.cardShape : "",
                                                           false)
    readonly property bool listMode: page ? page.listMode : false
    readonly property int columns: listMode ? 1 : Math.max(1, geometry.columnCount)
    readonly property real cellWidth: listMode ? width - 16 : geometry.cellWidth
    // A list row: the poster (70 wide at density 1 up to 120 at 5, 3:2) and 8 above and below.
    readonly property real cellHeight: listMode ? (70 + (Math.max(1, Math.min(5, page ? page.density : 3)) - 1) * 12.5) * 1.5 + 16
                                                : geometry.cellHeight
    readonly property alias view: list

    signal retryContinuation()
    signal retryLoad()
    // A card took the focus.
    signal cellFocused(int index)

    Keys.onEscapePressed: page.backRequested()

    ListPageRowModel {
        id: rows

        hasHeader: root.header !== null
        stateRow: root.stateRow
        cellCount: root.content ? 0 : (root.page ? root.page.cellCount : 0)
        columns: root.columns
        continuationRow: root.continuationRow
    }

    // Grows when the page's cells show other items than before (a new
    // order), so the cards are asked again.
    property int cellsRevision: 0

    Connections {
        target: root.page
        ignoreUnknownSignals: true

        function onCellsChanged() {
            root.cellsRevision++;
        }
        function onScrollToTopRequested() {
            list.positionViewAtBeginning();
        }
        function onAppBarFocusRequested() {
            if (root.actionBarItem)
                root.actionBarItem.requestFocusOnFirst();
        }
    }

    Instantiator {
        id: actionObjects

        model: root.page ? root.page.appBarActions : null
        delegate: FocusableAction {
            required property var entry
            // A download state drawn in place of the icon (FocusableActionBar).
            readonly property int badge: entry.badge ?? FocusableAction.Badge.none
            readonly property real fraction: entry.fraction ?? -1

            actionId: entry.actionId
            icon: entry.icon
            tooltip: entry.label
            color: entry.destructive ? FocusTheme.destructive : entry.color ? entry.color : FocusTheme.text
            onPressed: root.page.runAction(entry.actionId)
        }
    }

    Component {
        id: appBarRow

        Item {
            width: list.width
            height: 64

            AppBarBackButton {
                id: back

                x: 12
                anchors.verticalCenter: parent.verticalCenter
                onPressed: root.page.appBarBack()
            }
            Column {
                anchors.left: back.right
                anchors.leftMargin: 12
                anchors.right: actionBar.left
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    width: parent.width
                    text: root.page ? root.page.title : ""
                    color: FocusTheme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Loader {
                    sourceComponent: root.titleExtra
                    active: root.titleExtra !== null
                }
            }
            FocusableActionBar {
                id: actionBar

                objectName: "listPageActions"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                actions: {
                    const list = [];
                    for (let i = 0; i < actionObjects.count; ++i)
                        list.push(actionObjects.objectAt(i));
                    return list;
                }
                onNavigateDown: root.page.appBarDown()
                onBack: root.page.appBarBack()
            }
            Component.onCompleted: root.actionBarItem = actionBar
        }
    }
    property var actionBarItem: null

    Component {
        id: stateRowItem

        Item {
            width: list.width
            height: Math.max(240, list.height - 64)

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 36
                visible: root.stateRow === ListPageRowModel.Loading
            }
            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: root.stateRow !== ListPageRowModel.Loading

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: root.stateRow === ListPageRowModel.Error ? 0xE000 : (root.page && root.page.emptyIcon ? root.page.emptyIcon : 0xE2C7)
                    size: 56
                    color: FocusTheme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.stateRow === ListPageRowModel.Error ? root.page.errorMessage : (root.page ? root.page.emptyMessage : "")
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
                FocusableButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.stateRow === ListPageRowModel.Error
                    text: Texts.current.common.retry
                    onPressed: root.page.refresh()
                }
            }
        }
    }

    Component {
        id: gridRow

        Row {
            id: cellsRow

            property int firstCell: 0
            property int cells: 0

            x: 8
            spacing: root.listMode ? 0 : root.geometry.spacing
            height: root.cellHeight + (root.listMode ? 4 : root.geometry.spacing)

            Repeater {
                model: cellsRow.cells

                Loader {
                    id: cell

                    required property int index
                    readonly property int cellIndex: cellsRow.firstCell + index
                    readonly property var cardState: {
                        root.cellsRevision;
                        return root.page.cardAt(cellIndex);
                    }

                    width: root.cellWidth
                    height: root.cellHeight
                    sourceComponent: cardState ? cardComponent : skeletonComponent

                    Component {
                        id: skeletonComponent

                        SkeletonMediaCard {
                            objectName: "skeletonCard:" + cell.cellIndex
                        }
                    }
                    Component {
                        id: cardComponent

                        FocusableMediaCard {
                            id: tile

                            objectName: "listPageCard:" + cell.cellIndex
                            card: cell.cardState
                            semanticLabel: root.page.tileLabel(cell.cellIndex, root.columns, !root.listMode)
                            disableScale: root.listMode
                            Component.onCompleted: root.page.tileFocusAnchor(cell.cellIndex).parent = tile
                            onFocusedChanged: {
                                root.page.tileFocusChanged(cell.cellIndex, focused);
                                if (focused)
                                    root.cellFocused(cell.cellIndex);
                            }
                            onNavigateUp: {
                                if (!root.page.tileUp(cell.cellIndex, root.columns) && cell.cellIndex >= root.columns)
                                    root.focusCell(cell.cellIndex - root.columns);
                            }
                            onBack: root.page.tileBack()
                        }
                    }
                }
            }
        }
    }

    function focusCell(index) {
        const row = rows.rowOfCell(index);
        if (row < 0)
            return;
        list.positionViewAtIndex(row, ListView.Contain);
        const anchor = root.page.tileFocusAnchor(index);
        if (anchor)
            anchor.FocusNode.requestFocus();
    }

    Component {
        id: continuationItem

        Item {
            width: list.width
            height: column.height + 48

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 28
                visible: root.continuationRow === ListPageRowModel.Loading
            }
            Column {
                id: column

                anchors.centerIn: parent
                spacing: 8
                visible: root.continuationRow === ListPageRowModel.Error

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.continuationError
                    color: FocusTheme.text
                }
                FocusableButton {
                    id: retry

                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.current.common.retry
                    onPressed: root.retryContinuation()
                    onBack: root.page.tileBack()
                    Component.onCompleted: if (root.retryAnchor) root.retryAnchor.parent = retry
                }
            }
        }
    }

    ListView {
        id: list

        objectName: "listPageRows"
        anchors.fill: parent
        clip: true
        cacheBuffer: 0
        model: rows
        delegate: Loader {
            required property int kind
            required property int firstCell
            required property int cells

            width: list.width
            sourceComponent: kind === ListPageRowModel.AppBar ? appBarRow
                           : kind === ListPageRowModel.Header ? root.header
                           : kind === ListPageRowModel.State ? stateRowItem
                           : kind === ListPageRowModel.Grid ? gridRow
                           : kind === ListPageRowModel.Continuation ? continuationItem
                           : insetItem
            onLoaded: {
                if (kind === ListPageRowModel.Grid) {
                    item.firstCell = Qt.binding(() => firstCell);
                    item.cells = Qt.binding(() => cells);
                }
            }
        }
        footer: root.content
    }

    Component {
        id: insetItem

        Item {
            width: list.width
            height: 24
        }
    }
}
