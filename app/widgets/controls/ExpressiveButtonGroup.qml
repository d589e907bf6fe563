import QtQuick
import Zorvan

// Segmented buttons sharing the width equally: the selected segment a filled
// pill, the others tinted tiles whose outer corners round the group's ends;
// the shapes morph on press and selection. Select or a tap commits a segment
// (another value goes to `selectionChanged`; the owner passes it back as
// `selected`); Left and Right move between segments and stop at the ends; Up
// and Down are left to the default traversal, so they leave the group.
Item {
    id: root

    // Each segment: { value, label, icon }.
    property var segments: []
    property var selected
    // Emphasised decelerate.
    readonly property var emphasisedCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    readonly property real segmentWidth: (width - row.spacing * (repeater.count - 1)) / Math.max(1, repeater.count)
    signal selectionChanged(var value)

    implicitWidth: repeater.count * 112 + row.spacing * Math.max(0, repeater.count - 1)
    implicitHeight: 40

    ExpressiveButtonGroupState {
        id: groupState

        segments: root.segments
        selected: root.selected
        reducedEffects: FocusTheme.animationDuration === 0
        onSelectionChanged: value => root.selectionChanged(value)
    }

    Row {
        id: row

        spacing: 2

        Repeater {
            id: repeater

            model: root.segments

            FocusableWrapper {
                id: segment

                required property int index
                required property var modelData
                readonly property bool isSelected: root.selected === modelData.value
                readonly property bool held: groupState.pressedIndex === index
                readonly property bool hovered: groupState.hoveredIndex === index
                readonly property int shapeMs: groupState.shapeAnimationDuration(held, groupState.releasedIndex === index)

                objectName: "ButtonGroup[" + index + "]"
                width: root.segmentWidth
                height: Math.max(root.height, 40)
                borderRadius: height / 2
                useBackgroundFocus: false
                disableScale: true
                semanticLabel: modelData.label
                onSelect: groupState.commit(index)
                onNavigateLeft: if (index > 0) repeater.itemAt(index - 1).requestFocus()
                onNavigateRight: if (index < repeater.count - 1) repeater.itemAt(index + 1).requestFocus()

                RoundedBox {
                    width: segment.width
                    height: segment.height
                    color: groupState.fill(segment.isSelected, segment.focused && segment.keyboardMode, segment.hovered,
                                      FocusTheme.text, FocusTheme.surface, FocusTheme.text)
                    topLeftRadius: Math.min(height / 2, groupState.leftRadius(segment.index, segment.isSelected, segment.held))
                    bottomLeftRadius: topLeftRadius
                    topRightRadius: Math.min(height / 2, groupState.rightRadius(segment.index, segment.isSelected, segment.held))
                    bottomRightRadius: topRightRadius

                    Behavior on color {
                        ColorAnimation {
                            duration: segment.shapeMs
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: root.emphasisedCurve
                        }
                    }
                    Behavior on topLeftRadius {
                        NumberAnimation {
                            duration: segment.shapeMs
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: root.emphasisedCurve
                        }
                    }
                    Behavior on topRightRadius {
                        NumberAnimation {
                            duration: segment.shapeMs
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: root.emphasisedCurve
                        }
                    }
                }
                Row {
                    id: content

                    anchors.centerIn: parent
                    spacing: 8
                    scale: Math.min(1, (segment.width - 32) / Math.max(1, implicitWidth))

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (segment.modelData.icon || 0) > 0
                        icon: segment.modelData.icon || 0
                        size: 18
                        color: label.color
                    }
                    Text {
                        id: label

                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.modelData.label
                        color: segment.isSelected ? FocusTheme.background : FocusTheme.text
                        font.pixelSize: 14
                        font.weight: segment.isSelected ? 600 : 400

                        Behavior on color {
                            ColorAnimation {
                                duration: groupState.reducedDuration(200)
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                    onHoveredChanged: hovered ? groupState.hoverEntered(segment.index) : groupState.hoverExited(segment.index)
                }
                TapHandler {
                    onPressedChanged: pressed ? groupState.pointerDown(segment.index) : groupState.pointerUp(segment.index)
                    onTapped: groupState.commit(segment.index)
                }
            }
        }
    }
}
