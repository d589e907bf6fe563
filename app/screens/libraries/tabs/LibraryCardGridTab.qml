import QtQuick
import Zorvan

// The collections or playlists of a library as media cards in the settings'
// view mode and density, under the page's loading, error and empty states.
// A card opens its collection or playlist on select or a click; cells not
// loaded yet show a skeleton and ask for their page; the arrows follow the
// tab's grid rules.
Item {
    id: root

    property var tabState: null

    objectName: "libraryCardGridTab"

    ContentStateBuilder {
        anchors.fill: parent
        isLoading: root.tabState ? root.tabState.isLoading : false
        errorMessage: root.tabState ? root.tabState.errorMessage : ""
        itemCount: root.tabState ? root.tabState.totalCount : 0
        emptyIcon: root.tabState ? root.tabState.emptyIcon : 0
        emptyMessage: root.tabState ? root.tabState.emptyMessage : ""
        retryCallback: function() { root.tabState.retryLoad() }
        // The loader sizes what it makes to itself: the grid keeps its margins
        // inside an item of the loader's size (else its rows and their focus
        // frames would run 8 past the right edge).
        content: Component {
            Item {
                MediaCardSliverLayout {
                    id: layout

                    objectName: "cardGrid"
                    // Room above the first row for the focused card's scale and border.
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: parent.height - 8
                    clip: true
                    listMode: root.tabState.listMode
                    itemCount: root.tabState.totalCount
                    density: root.tabState.density
                    fullCardLayout: root.tabState.fullCardLayout
                    cardShape: root.tabState.squareCards ? "square" : ""
                    cardDelegate: Component {
                        Item {
                            id: cell

                            property int index: 0
                            property int itemCount: 0
                            property int columnCount: 1
                            property bool isGrid: false
                            readonly property MediaCardState cardState: {
                                root.tabState.totalCount;
                                return root.tabState.isLoadedAt(index) ? root.tabState.cardAt(index) : null;
                            }
                            // The card drawn while the cell has one. It keeps the last card when the
                            // cell loses its item, so the card's own bindings never see a null state
                            // while the loader swaps it for a skeleton.
                            property MediaCardState shownCard: cardState
                            onCardStateChanged: if (cardState) shownCard = cardState
                            Component.onCompleted: shownCard = cardState

                            objectName: "gridCell_" + index
                            anchors.fill: parent

                            Loader {
                                anchors.fill: parent
                                sourceComponent: cell.cardState ? cardComponent : skeletonComponent
                            }
                            Component {
                                id: cardComponent

                                FocusableMediaCard {
                                    id: focusable

                                    objectName: "collectionCard_" + cell.index
                                    card: cell.shownCard
                                    disableScale: !cell.isGrid
                                    Component.onCompleted: {
                                        const anchor = root.tabState.cellFocusAnchor(cell.index);
                                        if (anchor) {
                                            anchor.parent = focusable;
                                            anchor.width = focusable.width;
                                            anchor.height = focusable.height;
                                        }
                                    }
                                    onNavigateUp: root.tabState.navigateTo(root.tabState.cellUpTarget(cell.index, cell.columnCount))
                                    onNavigateLeft: root.tabState.navigateTo(root.tabState.cellLeftTarget(cell.index, cell.columnCount))
                                    onNavigateDown: {
                                        const target = root.tabState.cellDownTarget(cell.index, cell.columnCount);
                                        if (target >= 0)
                                            root.tabState.navigateTo(target);
                                    }
                                    onNavigateRight: {
                                        const target = root.tabState.cellRightTarget(cell.index, cell.columnCount);
                                        if (target >= 0)
                                            root.tabState.navigateTo(target);
                                    }
                                }
                            }
                            Component {
                                id: skeletonComponent

                                SkeletonMediaCard {
                                    objectName: "skeletonCard"
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
