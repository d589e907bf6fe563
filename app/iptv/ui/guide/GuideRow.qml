import QtQuick
import Zorvan

// One channel row of the guide: the channel tile, then the programme strip
// with the pills that GuideRowPills places. The row sits in a list that
// scrolls sideways by `offset`; the tile and the strip stay where they are.
// Keys: Enter plays the channel or opens a pill, the context-menu key on
// the tile opens its menu; Left and Right walk the row's
// programmes, scrolling the time axis to the next one when it lies out of
// view, and Left from the first one goes to the tile.
Item {
    id: root

    required property int index
    required property string name
    required property string logoUrl
    required property bool favorite
    required property IptvGuideScreenState screen
    property real offset: 0
    property real viewport: 0
    property bool desktop: true

    // Focuses the pill of programme `programme` (-1: the placeholder).
    function focusProgramme(programme) {
        for (let i = 0; i < pills.count; ++i) {
            const pill = pills.itemAt(i);
            if (pill && pill.programme === programme)
                return pill.requestFocus();
        }
        return false;
    }
    // Left or Right from a pill: the neighbouring programme, brought into view.
    function step(programme, direction) {
        const next = root.screen.revealProgramme(root.index, programme, direction);
        if (next >= 0)
            root.focusProgramme(next);
        else if (direction < 0)
            tile.requestFocus();
    }

    width: ListView.view ? ListView.view.width : 0
    height: 72

    Component.onCompleted: root.screen.rowBuilt(root.index)

    Connections {
        target: root.screen

        function onRowsRebuilt() {
            root.screen.rowBuilt(root.index);
        }
    }

    IptvClickable {
        id: tile

        objectName: "guideChannelTile"
        x: root.offset + 16
        width: 112
        height: 64
        desktop: root.desktop
        highlightRadius: 12
        autoScroll: true
        scrollOnlyNearEdges: true
        semanticLabel: root.name
        onClicked: root.screen.play(root.index)
        onSecondaryClicked: root.screen.holdTile(root.index)

        ChannelArt {
            width: 112
            height: 64
            radius: 12
            name: root.name
            logoUrl: root.logoUrl
            logoScale: 0.62
            favorite: root.favorite
            onColorReported: tileColor => root.screen.reportColor(root.index, tileColor)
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
                id: pills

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

                    objectName: "guidePill"
                    x: pillX
                    width: pillWidth
                    height: 64
                    desktop: root.desktop
                    highlightRadius: 12
                    autoScroll: true
                    scrollOnlyNearEdges: true
                    semanticLabel: pill.title
                    onClicked: root.screen.tapProgramme(root.index, pill.programme)
                    onNavigateLeft: root.step(pill.programme, -1)
                    onNavigateRight: root.step(pill.programme, 1)

                    ProgrammePill {
                        width: pill.width
                        height: pill.height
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
