import QtQuick
import Zorvan

// A "TV Guide" row of the IPTV home, 72 high with corners of 16: the
// channel's tile (112 wide, the favourite badge when it is one) and the
// programme on now in the colour of that tile.
IptvClickable {
    id: root

    required property int index
    required property string channelName
    required property string logoUrl
    required property bool favorite
    required property color pillFill
    required property color pillProgressFill
    required property real pillProgress
    required property bool pillAiring
    required property string pillEyebrow
    required property string pillTitle

    signal tapped
    signal tileColorReported(color color)

    objectName: "iptvHomeNowRow"
    height: 72
    highlightRadius: 16
    autoScroll: true
    onClicked: root.tapped()

    Rectangle {
        id: frame

        anchors.fill: parent
        radius: 16
        color: root.pillFill
        clip: true

        ChannelArt {
            id: art

            width: 112
            height: parent.height
            name: root.channelName
            logoUrl: root.logoUrl
            radius: 0
            logoScale: 0.62
            favorite: root.favorite
            onColorReported: tileColor => root.tileColorReported(tileColor)
        }
        ProgrammePill {
            anchors.left: art.right
            anchors.right: parent.right
            height: parent.height
            radius: 0
            fill: root.pillFill
            progressFill: root.pillProgressFill
            progress: root.pillProgress
            airing: root.pillAiring
            eyebrow: root.pillEyebrow
            title: root.pillTitle
        }
    }
}
