import QtQuick
import Zorvan

// The one channel tile of the IPTV screens: the channel's colour with its
// logo centred on it (in a box 1.5 times as wide as high, `logoScale` of the
// shorter side), or its name while no logo will come (never broken inside a
// word); a favourite badge on top when asked for. `colorReported` gives the
// tile colour once it settled.
Rectangle {
    id: root

    property string name: ""
    property string logoUrl: ""
    property real logoScale: 0.6
    property bool favorite: false
    readonly property color tileColor: logo.tileColor
    readonly property real shorterSide: Math.min(width, height)
    readonly property bool showsName: logo.showsName

    signal colorReported(color tileColor)

    radius: 8
    color: logo.tileColor

    ChannelArtLogo {
        id: logo

        readonly property real side: root.shorterSide * root.logoScale

        objectName: "channelArtLogo"
        anchors.centerIn: parent
        width: side * 1.5
        height: side
        name: root.name
        logoUrl: root.logoUrl
        visible: showsLogo
        onColorReported: reported => root.colorReported(reported)
    }

    // The name: wrapped at word boundaries only, on at most two lines, the
    // font made smaller (to 8 at least) until every word fits its line; a
    // name with a word too long even so shows on one elided line instead.
    readonly property int namePixels: root.showsName
                                      ? logo.namePixelSize(root.name, root.width - 16, root.height - 8,
                                                           Math.max(11, Math.min(22, Math.floor(root.shorterSide * 0.2))),
                                                           8)
                                      : 0

    Text {
        objectName: "channelArtName"
        visible: root.showsName && root.namePixels > 0
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        text: root.name
        color: "white"
        font.weight: Font.Bold
        font.pixelSize: Math.max(8, root.namePixels)
        lineHeight: 1.1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        textFormat: Text.PlainText
    }
    Text {
        objectName: "channelArtNameElided"
        visible: root.showsName && root.namePixels === 0
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        text: root.name
        color: "white"
        font.weight: Font.Bold
        font.pixelSize: 8
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    AppIcon {
        visible: root.favorite
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 6
        anchors.rightMargin: 6
        icon: 0xE87D // favorite
        size: 16
        fill: 1
    }
}
