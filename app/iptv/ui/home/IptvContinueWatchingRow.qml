import QtQuick
import QtQuick.Controls
import Zorvan

// The channels watched last: a horizontal list of cards (art 16:9 with the
// programme's progress, the channel name, the programme title or the name
// again), 16 from the sides and 14 apart; the mouse can drag it.
Item {
    id: root

    property IptvHomeScreenState home: null
    property real pageWidth: width
    readonly property real cardWidth: home ? home.cardWidth(pageWidth) : 200
    readonly property real artHeight: home ? home.cardArtHeight(pageWidth) : 112.5

    implicitHeight: visible ? artHeight + 64 : 0
    height: implicitHeight

    IptvMouseDragScroll {
        anchors.fill: parent
        flickable: cards
        desktop: root.home !== null && root.home.desktop

        ListView {
            id: cards

            objectName: "iptvContinueWatching"
            anchors.fill: parent
            ScrollBar.horizontal: IptvScrollbar {
                desktop: root.home !== null && root.home.desktop
            }
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: 16
            spacing: 14
            clip: true
            model: root.home ? root.home.continueWatching : null

            delegate: IptvClickable {
                id: card

                required property int index
                required property string channelName
                required property string logoUrl
                required property string programmeTitle
                required property bool hasProgramme
                required property real progress

                objectName: "iptvContinueWatchingCard"
                width: root.cardWidth
                height: cards.height
                highlightRadius: 16
                autoScroll: true
                onClicked: root.home.playRecent(card.index)
                // The keys walk the row: the focused card is brought into view.
                onFocusChange: focused => {
                    if (focused)
                        cards.positionViewAtIndex(card.index, ListView.Contain);
                }

                Column {
                    width: parent.width
                    spacing: 10

                    Item {
                        width: parent.width
                        height: root.artHeight

                        ChannelArt {
                            anchors.fill: parent
                            name: card.channelName
                            logoUrl: card.logoUrl
                            radius: 16
                            logoScale: 0.42
                        }
                        IptvProgressBar {
                            visible: card.hasProgramme
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 16
                            fraction: card.progress
                        }
                    }
                    Text {
                        x: 12
                        width: parent.width - 24
                        text: card.channelName
                        color: "white"
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        x: 12
                        width: parent.width - 24
                        text: card.programmeTitle
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
