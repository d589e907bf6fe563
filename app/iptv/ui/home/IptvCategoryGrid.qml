import QtQuick
import Zorvan

// The category tiles of the IPTV home: "Favorites", then the playlist's
// categories; 4, 3 or 2 columns by width, 16 apart, 72 high. A spinner
// until the categories arrive. The page scrolls the grid: only the tiles in
// the page's view (visibleTop..visibleBottom, in the grid's coordinates) and
// a view's height beyond each edge, where the keys go next, are made, so a
// panel of thousands of categories makes a few dozen tiles.
//   visibleTop, visibleBottom: real  the part of the grid the page shows
Item {
    id: root

    property IptvHomeScreenState home: null
    property real pageWidth: width
    property real visibleTop: 0
    property real visibleBottom: height
    readonly property bool loaded: home !== null && home.categoryTiles.loaded
    readonly property int columns: home ? home.categoryColumns(pageWidth) : 2
    readonly property real tileWidth: (width - 32 - (columns - 1) * 16) / columns
    readonly property int rowCount: Math.ceil(grid.count / columns)
    readonly property int rowHeight: 72 + 16
    readonly property real reach: Math.max(rowHeight, visibleBottom - visibleTop)

    implicitHeight: loaded ? Math.max(0, rowCount * rowHeight - 16) : 32 + spinner.height + 32
    height: implicitHeight

    LoadingIndicatorBox {
        id: spinner

        anchors.centerIn: parent
        visible: !root.loaded
    }

    GridView {
        id: grid

        objectName: "iptvCategoryGrid"
        x: 16
        width: parent.width - 16
        height: root.rowCount * root.rowHeight
        cellWidth: root.tileWidth + 16
        cellHeight: root.rowHeight
        interactive: false
        cacheBuffer: 0
        // Negative margins narrow what the view makes to what the page shows.
        displayMarginBeginning: Math.min(0, root.reach - root.visibleTop)
        displayMarginEnd: Math.min(0, root.visibleBottom + root.reach - height)
        visible: root.loaded
        model: root.home ? root.home.categoryTiles : null

        delegate: IptvClickable {
            id: tile

            required property int index
            required property string label

            objectName: "iptvCategoryTile"
            width: root.tileWidth
            height: 72
            highlightRadius: 16
            autoScroll: true
            onClicked: root.home.openCategory(tile.index)

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#1C1C1E"

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.topMargin: 14
                    anchors.rightMargin: 14
                    anchors.bottomMargin: 10
                    text: tile.label
                    color: "white"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}
