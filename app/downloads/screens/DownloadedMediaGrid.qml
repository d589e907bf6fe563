import QtQuick
import Zorvan

// The TV Shows or Movies tab (DownloadedMediaGridState decides): the
// downloaded items as cards that open offline, in the settings' view mode and
// density, or the empty state.
Item {
    id: root

    required property DownloadedMediaGridState grid

    objectName: "downloadedMediaGrid"

    EmptyStateWidget {
        objectName: "downloadedMediaEmpty"
        anchors.fill: parent
        visible: root.grid.count === 0
        message: root.grid.emptyMessage
        subtitle: root.grid.emptyDescription
        icon: root.grid.emptyIcon
        iconSize: 80
    }

    MediaCardSliverLayout {
        id: layout

        objectName: "downloadedMediaLayout"
        x: 8
        y: 8
        width: parent.width - 16
        height: parent.height - 8
        visible: root.grid.count > 0
        listMode: root.grid.listMode
        itemCount: root.grid.count
        density: root.grid.density
        fullCardLayout: root.grid.fullCardLayout
        cardDelegate: Component {
            Loader {
                id: cell

                property int index: 0
                property int itemCount: 0
                property int columnCount: 1
                property bool isGrid: false
                readonly property var cardState: {
                    root.grid.count;
                    return root.grid.cardAt(index);
                }

                anchors.fill: parent
                active: cardState !== null
                sourceComponent: FocusableMediaCard {
                    objectName: "downloadedCard:" + cell.index
                    FocusNode.debugLabel: cell.index === 0 ? "DownloadsGrid_firstItem" : ""
                    card: cell.cardState
                    disableScale: !cell.isGrid
                    autofocus: cell.index === 0 && !root.grid.suppressFirstItemFocus
                    onNavigateLeft: root.grid.navigateLeft(cell.index, cell.isGrid ? cell.columnCount : 1)
                    onBack: root.grid.back()
                }
            }
        }
    }

    Connections {
        target: root.grid

        function onFirstItemFocusRequested() {
            Qt.callLater(() => {
                const first = layout.view.itemAtIndex ? layout.view.itemAtIndex(0) : null;
                if (first && first.item && first.item.item)
                    first.item.item.requestFocus();
            });
        }
    }
}
