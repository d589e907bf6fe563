import QtQuick
import Zorvan

// The channels to switch to, 72-pixel rows: the logo tile (ringed in accent
// red for the playing channel), the title line and the programme on air. The
// playing channel's row stays in view as the channel changes (Page Up and
// Page Down, the overlay's buttons).
ListView {
    id: root

    signal channelTapped(int row)

    clip: true
    focus: false
    activeFocusOnTab: false
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: root.model ? root.model.currentRow : -1
    highlight: Item {}
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 150
    highlightRangeMode: ListView.ApplyRange
    preferredHighlightBegin: 0
    preferredHighlightEnd: Math.max(72, height - 16)
    footer: Item {
        height: 16
    }

    delegate: Item {
        id: row

        required property int index
        required property string title
        required property string name
        required property string logoUrl
        required property string nowTitle
        required property bool current

        width: ListView.view.width
        height: 72

        ChannelArt {
            id: tile

            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 96
            height: 56
            radius: 10
            logoScale: 0.62
            name: row.name
            logoUrl: row.logoUrl
            border.width: row.current ? 3 : 0
            border.color: "#F87171"
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                width: parent.width
                text: row.title
                color: row.current ? "#F87171" : Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: row.nowTitle
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        TapHandler {
            onTapped: root.channelTapped(row.index)
        }
    }
}
