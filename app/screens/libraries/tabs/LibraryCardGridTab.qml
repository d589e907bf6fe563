import QtQuick
import Zorvan

// The collections or playlists of a library as a grid of titled cells, under
// the page's loading, error and empty states. Cells not loaded yet ask for
// their page; the arrows follow the tab's grid rules.
Item {
    id: root

    property var tabState: null
    readonly property int columns: Math.max(1, Math.floor(width / 180))

    objectName: "libraryCardGridTab"

    ContentStateBuilder {
        anchors.fill: parent
        isLoading: root.tabState ? root.tabState.isLoading : false
        errorMessage: root.tabState ? root.tabState.errorMessage : ""
        itemCount: root.tabState ? root.tabState.totalCount : 0
        emptyIcon: root.tabState ? root.tabState.emptyIcon : 0
        emptyMessage: root.tabState ? root.tabState.emptyMessage : ""
        retryCallback: function() { root.tabState.retryLoad() }
        content: Component {
            GridView {
                id: grid

                objectName: "cardGrid"
                clip: true
                cellWidth: width / root.columns
                cellHeight: cellWidth * (root.tabState && root.tabState.squareCards ? 1.25 : 1.75)
                model: root.tabState ? root.tabState.totalCount : 0
                delegate: FocusableWrapper {
                    id: cell

                    required property int index
                    readonly property bool loaded: root.tabState.isLoadedAt(index) || root.tabState.totalCount < 0

                    objectName: "gridCell_" + index
                    Component.onCompleted: {
                        const anchor = root.tabState.cellFocusAnchor(index);
                        if (anchor)
                            anchor.parent = cell;
                    }
                    width: grid.cellWidth - 8
                    height: grid.cellHeight - 8
                    semanticLabel: title.text
                    onNavigateUp: root.tabState.navigateTo(root.tabState.cellUpTarget(index, root.columns))
                    onNavigateLeft: root.tabState.navigateTo(root.tabState.cellLeftTarget(index, root.columns))
                    onNavigateDown: {
                        const target = root.tabState.cellDownTarget(index, root.columns);
                        if (target >= 0)
                            root.tabState.navigateTo(target);
                    }
                    onNavigateRight: {
                        const target = root.tabState.cellRightTarget(index, root.columns);
                        if (target >= 0)
                            root.tabState.navigateTo(target);
                    }

                    Rectangle {
                        width: cell.width
                        height: cell.height
                        radius: 8
                        color: FocusTheme.surface

                        Text {
                            id: title

                            anchors.fill: parent
                            anchors.margins: 8
                            text: root.tabState.titleAt(cell.index) + (root.tabState.totalCount >= 0 ? "" : "")
                            color: FocusTheme.text
                            wrapMode: Text.Wrap
                            verticalAlignment: Text.AlignBottom
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
