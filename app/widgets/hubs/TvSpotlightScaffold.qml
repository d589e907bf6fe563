import QtQuick
import Zorvan

// A TV spotlight page: the focused item's backdrop (the whole screen, or the
// top-right corner with "tv_corner_spotlight_backdrop"), its scrims and its
// information block above the rail, behind the host's own content (the rail,
// toolbar and messages), which goes in as the children.
TvSpotlightScaffoldState {
    id: root

    default property alias content: foreground.data
    // The setting "tv_corner_spotlight_backdrop".
    property bool cornerBackdrop: false
    // Artwork paths of downloaded files (offline pages): path -> local file.
    property var localPaths: ({})
    readonly property real s: root.scale
    readonly property color pageColor: FocusTheme.background

    texts: Texts.current
    screenSize: Qt.size(Window.width > 0 ? Window.width : width, Window.height > 0 ? Window.height : height)

    Rectangle {
        anchors.fill: parent
        color: root.pageColor
    }

    // The background, kept under the side navigation too.
    Item {
        id: background
        x: -root.foregroundLeft
        width: root.width + root.foregroundLeft
        height: root.height

        Item {
            id: backdropBox
            objectName: "spotlightBackdrop"
            anchors.right: parent.right
            width: root.cornerBackdrop ? parent.width * 0.68 : parent.width
            height: root.cornerBackdrop ? parent.height * 0.72 : parent.height
            layer.enabled: true

            CyclingMediaBackdrop {
                id: backdrop
                anchors.fill: parent
                itemKey: root.itemKey
                artworkPaths: root.rotationPaths
                fallbackPaths: root.artworkCandidates
                serverId: root.serverId
                localPaths: root.localPaths
                backgroundColor: root.hasItem ? FocusTheme.surface : root.pageColor
            }
            // The corner form fades out towards the left and the bottom.
            RasterizedGradient {
                visible: root.cornerBackdrop
                anchors.fill: parent
                begin: Qt.point(-1, 0)
                end: Qt.point(1, 0)
                colors: [root.pageColor, Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0)]
                stops: [0, 0.35]
            }
            RasterizedGradient {
                visible: root.cornerBackdrop
                anchors.fill: parent
                begin: Qt.point(0, -1)
                end: Qt.point(0, 1)
                colors: [Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0), root.pageColor]
                stops: [0.55, 1]
            }
        }

        RasterizedGradient {
            anchors.fill: parent
            begin: Qt.point(-1, 0)
            end: Qt.point(1, 0)
            colors: [Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0.86),
                     Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0.32),
                     Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0)]
            stops: [0, 0.56, 1]
        }
        RasterizedGradient {
            anchors.fill: parent
            begin: Qt.point(0, -1)
            end: Qt.point(0, 1)
            colors: [Qt.rgba(0, 0, 0, 0.45), Qt.rgba(0, 0, 0, 0),
                     Qt.rgba(root.pageColor.r, root.pageColor.g, root.pageColor.b, 0.96)]
            stops: [0, 0.38, 1]
        }
    }

    // The information block, bottom left in its box above the rail.
    Item {
        id: infoBox
        objectName: "spotlightInfoBox"
        visible: root.hasItem
        x: root.inset + root.foregroundLeft
        y: root.topBand
        width: Math.max(0.43 * root.width - x, 0)
        height: Math.max(root.height - root.railArea - y, 0)

        Column {
            id: info
            objectName: "spotlightInfo"
            width: infoBox.width
            anchors.bottom: parent.bottom
            spacing: 10 * root.s
            transformOrigin: Item.BottomLeft
            scale: info.implicitHeight > infoBox.height && info.implicitHeight > 0 ? infoBox.height / info.implicitHeight : 1

            Text {
                width: Math.min(implicitWidth, 420 * root.s)
                text: root.title
                color: FocusTheme.onSurface
                font.pixelSize: 44 * root.s
                font.weight: 800
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                fontSizeMode: Text.Fit
                minimumPixelSize: 1
                style: Text.Raised
                styleColor: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.8)
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: root.metadataLine
                color: FocusTheme.onSurface
                font.pixelSize: 16 * root.s
                font.weight: 700
                font.letterSpacing: 0.1
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: root.showEpisodeTitle ? root.episodeTitle : root.summary
                color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b,
                               root.showEpisodeTitle ? 0.72 : 0.78)
                font.pixelSize: 18 * root.s
                lineHeight: 1.34
                wrapMode: Text.WordWrap
                maximumLineCount: root.showEpisodeTitle ? 2 : 6
                elide: Text.ElideRight
            }
        }
    }

    Item {
        id: foreground
        anchors.fill: parent
    }
}
