import QtQuick
import Zorvan

// A long listing of cards, built lazily and never kept off screen: rows in
// the list mode, else a grid whose columns follow the width and the density
// (MediaGridRules). The host's `cardDelegate` gets `index`, `itemCount`,
// `columnCount` and `isGrid`; `geometryResolved` tells the grid geometry at
// every layout.
Item {
    id: root

    property bool listMode: false
    property int itemCount: 0
    property int density: 5
    property bool fullCardLayout: false
    property bool usesWideAspectRatio: false
    property string cardShape: ""
    // A list row holds its card's artwork with the row's padding, so the
    // focus frame drawn around the row holds the artwork too.
    property real listRowHeight: geometry.listRowHeight
    property real windowWidth: width
    property real windowHeight: height
    property Component cardDelegate: null
    readonly property bool isGrid: !listMode
    readonly property var geometry: MediaGridRules.resolve(width, windowWidth, windowHeight, density,
                                                           fullCardLayout, cardShape, usesWideAspectRatio)
    readonly property Item view: isGrid ? grid : list

    signal geometryResolved(var geometry)

    onGeometryChanged: if (isGrid) geometryResolved(geometry)

    component Cell: Loader {
        required property int index
        property int columns: 1
        property bool grid: false

        sourceComponent: root.cardDelegate
        onLoaded: {
            item.index = index;
            item.itemCount = root.itemCount;
            item.columnCount = columns;
            item.isGrid = grid;
        }
    }

    ListView {
        id: list

        anchors.fill: parent
        visible: !root.isGrid
        model: root.isGrid ? 0 : root.itemCount
        cacheBuffer: 0
        reuseItems: false
        delegate: Cell {
            width: list.width
            height: root.listRowHeight
        }
    }

    GridView {
        id: grid

        anchors.fill: parent
        visible: root.isGrid
        model: root.isGrid ? root.itemCount : 0
        cacheBuffer: 0
        cellWidth: root.geometry.cellWidth + root.geometry.spacing
        cellHeight: root.geometry.cellHeight + root.geometry.spacing
        delegate: Cell {
            width: root.geometry.cellWidth
            height: root.geometry.cellHeight
            columns: root.geometry.columnCount
            grid: true
        }
    }
}
