import QtQuick
import Zorvan

// The category tiles of the IPTV home: "Favorites", then the playlist's
// categories; 4, 3 or 2 columns by width, 16 apart, 72 high. A spinner
// until the categories arrive.
Item {
    id: root

    property IptvHomeScreenState home: null
    property real pageWidth: width
    readonly property bool loaded: home !== null && home.categoryTiles.loaded
    readonly property int columns: home ? home.categoryColumns(pageWidth) : 2
    readonly property real tileWidth: (width - 32 - (columns - 1) * 16) / columns

    implicitHeight: loaded ? grid.implicitHeight : 32 + spinner.height + 32
    height: implicitHeight

    LoadingIndicatorBox {
        id: spinner

        anchors.centerIn: parent
        visible: !root.loaded
    }

    Flow {
        id: grid

        objectName: "iptvCategoryGrid"
        x: 16
        width: parent.width - 32
        spacing: 16
        visible: root.loaded

        Repeater {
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
}
