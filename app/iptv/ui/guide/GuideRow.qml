import QtQuick
import Zorvan

// One channel row of the guide: the channel tile, then the programme strip
// with the pills that GuideRowPills places. The row sits in a list that
// scrolls sideways by `offset`; the tile and the strip stay where they are.
Item {
    id: root

    required property int index
    required property string name
    required property string logoUrl
    required property bool favorite
    required property color color
    required property IptvGuideScreenState screen
    property real offset: 0
    property real viewport: 0
    property bool desktop: true

    width: ListView.view ? ListView.view.width : 0
    height: 72

    Component.onCompleted: root.screen.rowBuilt(root.index)

    IptvClickable {
        objectName: "guideChannelTile"
        x: root.offset + 16
        width: 112
        height: 64
        desktop: root.desktop
        highlightRadius: 12
        onClicked: root.screen.play(root.index)
        onSecondaryClicked: root.screen.holdTile(root.index)

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: root.color

            Text {
                anchors.fill: parent
                anchors.margins: 8
                text: root.name
                color: "white"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            AppIcon {
                visible: root.favorite
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                icon: 0xE838
                size: 16
                color: "#FFD54F"
            }
        }
    }
    Item {
        objectName: "guideStrip"
        x: root.offset + 132
        width: root.viewport
        height: 64
        clip: true

        Item {
            x: -root.offset

            Repeater {
                model: GuideRowPills {
                    screen: root.screen
                    row: root.index
                }
                delegate: IptvClickable {
                    id: pill

                    required property real pillX
                    required property real pillWidth
                    required property int programme
                    required property color fill
                    required property color progressFill
                    required property real progress
                    required property bool airing
                    required property bool showsText
                    required property string eyebrow
                    required property string title

                    x: pillX
                    width: pillWidth
                    height: 64
                    desktop: root.desktop
                    highlightRadius: 12
                    onClicked: root.screen.tapProgramme(root.index, pill.programme)

                    ProgrammePill {
                        anchors.fill: parent
                        fill: pill.fill
                        progressFill: pill.progressFill
                        progress: pill.progress
                        airing: pill.airing
                        showsText: pill.showsText
                        eyebrow: pill.eyebrow
                        title: pill.title
                    }
                }
            }
        }
    }
}
