import QtQuick
import Zorvan

// One row of the guide's channel column: a source header (40 high) or a
// channel cell (64 high) with its number and name, the favourite mark and,
// while hovered or selected, a play symbol. It never takes the focus itself.
Item {
    id: cell

    required property GuideTabState guide
    required property int kind
    required property string label
    required property int channelIndex
    required property real rowHeight
    readonly property bool selected: selector.selected
    property bool hovered: false

    width: 132
    height: rowHeight

    GuideFocusSelector {
        id: selector
        tab: cell.guide
        kind: GuideFocusSelector.Kind.channel
        index: cell.kind === 1 ? cell.channelIndex : -1
    }

    Text {
        visible: cell.kind === 0
        anchors.fill: parent
        leftPadding: 8
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        text: cell.label
        color: FocusTheme.textMuted
        font.pixelSize: 12
        font.bold: true
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    Rectangle {
        visible: cell.kind === 1
        width: parent.width - 2
        height: parent.height - 2
        radius: cell.selected ? FocusTheme.radiusMedium : FocusTheme.radiusSmall
        color: cell.selected ? FocusTheme.primary : FocusTheme.surface

        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            opacity: cell.hovered || cell.selected ? 0.3 : 1

            Behavior on opacity {
                NumberAnimation {
                    duration: FocusTheme.animationDuration
                }
            }
            Text {
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: cell.guide.channelNumber(cell.channelIndex)
                color: FocusTheme.textMuted
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: cell.guide.channelName(cell.channelIndex)
                color: FocusTheme.text
                font.pixelSize: 13
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
        AppIcon {
            visible: cell.hovered || cell.selected
            anchors.centerIn: parent
            icon: 0xE037
            size: 32
            color: cell.selected ? FocusTheme.filledButtonForeground : FocusTheme.onSurface
        }
        AppIcon {
            readonly property bool favorite: {
                cell.guide.inputsRevision;
                return cell.guide.isFavoriteAt(cell.channelIndex);
            }

            visible: favorite
            x: parent.width - width - 2
            y: 2
            icon: 0xE838
            size: 14
            color: cell.selected ? FocusTheme.filledButtonForeground : FocusTheme.primary
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onEntered: cell.hovered = true
            onExited: cell.hovered = false
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    cell.guide.toggleFavoriteAt(cell.channelIndex);
                else
                    cell.guide.tapChannel(cell.channelIndex);
            }
            onPressAndHold: cell.guide.toggleFavoriteAt(cell.channelIndex)
        }
    }
}
