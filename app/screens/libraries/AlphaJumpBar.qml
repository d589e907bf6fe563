import QtQuick
import Zorvan

// The letter column beside the browse grid: its state picks the letters that
// fit and the highlight; this draws them and forwards taps and drags.
Rectangle {
    id: root

    property AlphaJumpBarState bar: null
    property Item anchorItem: null
    property string label

    radius: 10
    color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.7)
    onHeightChanged: if (bar) bar.layout(height)
    Component.onCompleted: {
        if (bar)
            bar.layout(height);
        if (anchorItem) {
            anchorItem.parent = root;
            anchorItem.width = root.width;
            anchorItem.height = root.height;
        }
    }
    Accessible.role: Accessible.List
    Accessible.name: label

    Column {
        anchors.fill: parent
        Repeater {
            model: root.bar ? root.bar.displayed : []
            delegate: Item {
                id: slot

                required property int index
                required property string modelData
                readonly property bool highlighted: root.bar.hasFocus && root.bar.highlight === index
                readonly property bool current: !root.bar.hasFocus && root.bar.current === modelData

                width: root.width
                height: root.bar.slotHeight
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.selected: highlighted || current
                Accessible.onPressAction: root.bar.activateLetter(index)

                Rectangle {
                    anchors.centerIn: parent
                    width: root.bar.circleDiameter
                    height: width
                    radius: width / 2
                    visible: slot.highlighted || slot.current
                    color: slot.highlighted ? FocusTheme.primary
                                            : Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.3)
                }
                Text {
                    anchors.centerIn: parent
                    text: slot.modelData
                    font.pixelSize: root.bar.fontSize
                    font.bold: slot.highlighted || slot.current
                    color: slot.highlighted ? FocusTheme.filledButtonForeground : (slot.current ? FocusTheme.primary : FocusTheme.onSurface)
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => root.bar.pointerAt(mouse.y, root.height, false)
        onPositionChanged: mouse => { if (pressed) root.bar.pointerAt(mouse.y, root.height, true) }
    }
}
