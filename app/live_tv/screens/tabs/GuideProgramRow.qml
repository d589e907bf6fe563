import QtQuick
import Zorvan

// One row of the guide's grid: a source header whose label stays at the
// visible left edge, or a channel's programme blocks. Only blocks within 180
// px of the visible grid are built; each follows its own focus selector.
Item {
    id: row

    required property GuideTabState guide
    required property int kind
    required property string label
    required property int channelIndex
    required property real rowHeight
    property real offset: 0
    readonly property var blocks: {
        guide.programsRevision;
        guide.clockRevision;
        return kind === 1 ? guide.rowBlocks(channelIndex) : [];
    }

    width: guide.totalGridWidth
    height: rowHeight
    clip: kind === 0

    Text {
        visible: row.kind === 0
        x: row.offset
        height: parent.height
        leftPadding: 12
        rightPadding: 12
        verticalAlignment: Text.AlignVCenter
        text: row.label
        color: FocusTheme.textMuted
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 0.3
        elide: Text.ElideRight
    }

    Rectangle {
        visible: row.kind === 1 && row.blocks.length === 0
        width: parent.width - 2
        height: parent.height - 2
        radius: FocusTheme.radiusSmall
        color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.5)

        Text {
            anchors.centerIn: parent
            text: row.guide.noProgramsText
            color: FocusTheme.textMuted
            font.pixelSize: 13
        }
    }

    Repeater {
        model: row.blocks

        Loader {
            id: slot

            required property var modelData

            x: modelData.x
            width: modelData.width
            height: row.height
            active: row.guide.blockIsBuilt(modelData.x, modelData.width, row.offset)
            sourceComponent: GuideProgramBlock {
                guide: row.guide
                channelIndex: row.channelIndex
                block: slot.modelData
                offset: row.offset
            }
        }
    }
}
