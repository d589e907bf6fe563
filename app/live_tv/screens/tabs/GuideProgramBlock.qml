import QtQuick
import Zorvan

// One programme of the grid: its title, episode line and time, the
// recording mark, and the look of its state (selected, ended, airing, plain).
// While its start is scrolled out to the left its text slides along.
Rectangle {
    id: block

    required property GuideTabState guide
    required property int channelIndex
    required property var block
    property real offset: 0
    readonly property bool selected: selector.selected
    readonly property int look: block.look // 0 plain, 1 airing, 2 ended
    readonly property color textColor: selected ? FocusTheme.filledButtonForeground
                                                : look === 2 ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g,
                                                                       FocusTheme.text.b, 0.5) : FocusTheme.text
    readonly property color linesColor: selected ? Qt.rgba(textColor.r, textColor.g, textColor.b, 0.7)
                                                 : look === 2 ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g,
                                                                        FocusTheme.text.b, 0.3) : FocusTheme.textMuted

    width: block.block.width - 2
    height: parent ? parent.height - 2 : 62
    radius: selected ? FocusTheme.radiusMedium : FocusTheme.radiusSmall
    color: selected ? FocusTheme.primary
                    : look === 2 ? Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.5)
                    : look === 1 ? Qt.tint(FocusTheme.surface, Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g,
                                                                        FocusTheme.primary.b, 0.18))
                    : FocusTheme.surface
    clip: true

    GuideFocusSelector {
        id: selector
        tab: block.guide
        kind: GuideFocusSelector.Kind.program
        index: block.channelIndex
        programIndex: block.block.programIndex
    }

    Column {
        x: 6 + block.guide.blockTextInset(block.block.x, block.block.width, block.offset)
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(parent.width - x - 6, 0)

        Row {
            width: parent.width
            spacing: 5

            Rectangle {
                visible: block.block.recording
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: "#E53935"
                Accessible.name: block.guide.recordingScheduledText
            }
            Text {
                width: parent.width - (block.block.recording ? 13 : 0)
                text: block.block.title
                color: block.textColor
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: block.block.subtitle
            color: block.linesColor
            font.pixelSize: 11
            elide: Text.ElideRight
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: block.block.timeText
            color: block.linesColor
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                block.guide.longPressProgram(block.channelIndex, block.block.programIndex);
            else
                block.guide.tapProgram(block.channelIndex, block.block.programIndex);
        }
        onPressAndHold: block.guide.longPressProgram(block.channelIndex, block.block.programIndex)
    }
}
