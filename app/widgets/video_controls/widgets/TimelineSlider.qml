import QtQuick
import Zorvan

// The on-demand seek bar: the buffered track with its chapter gaps, the
// played part, the 4 x 20 thumb and the preview above the bar (the scrub
// frame and its time, or the time alone). The state decides; this draws and
// feeds it the pointer.
TimelineSliderState {
    id: root

    // The thumb shows on the focused timeline only while the user navigates by keys.
    property bool keyboardMode: false
    readonly property alias track: track

    implicitHeight: 24

    Accessible.role: Accessible.Slider
    Accessible.name: Texts.current.videoControls.timelineSlider
    Accessible.description: root.accessibleValue
    Accessible.onIncreaseAction: root.increase()
    Accessible.onDecreaseAction: root.decrease()

    BufferRangeTrack {
        id: track

        anchors.fill: parent
    }
    Rectangle {
        objectName: "playedBar"
        x: 0
        y: (root.height - 8) / 2
        width: root.fraction * root.width
        height: 8
        radius: 4
        color: "white"
    }
    Rectangle {
        objectName: "timelineThumb"
        readonly property bool shown: !root.keyboardMode || root.sliderFocused
        x: root.fraction * root.width - width / 2
        y: (root.height - height) / 2
        width: shown ? 4 : 0
        height: shown ? 20 : 0
        radius: 2
        color: "white"
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.canSeek
        hoverEnabled: true
        cursorShape: root.canSeek ? Qt.PointingHandCursor : Qt.ArrowCursor
        preventStealing: true
        onPressed: mouse => root.dragStart(mouse.x)
        onPositionChanged: mouse => {
            if (pressed)
                root.dragUpdate(mouse.x);
            else
                root.hoverMove(mouse.x);
        }
        onReleased: root.dragEnd()
        onCanceled: root.dragEnd()
        onExited: root.hoverExit()
    }
    // A disabled bar still previews under a hovering mouse.
    HoverHandler {
        enabled: !root.canSeek
        onPointChanged: if (hovered)
            root.hoverMove(point.position.x)
        onHoveredChanged: if (!hovered)
            root.hoverExit()
    }

    Item {
        objectName: "timelinePreview"
        // It takes no pointer, so pointer delivery does not walk it.
        enabled: false
        visible: root.drawnVisible
        x: root.drawnX
        y: root.drawnY
        width: root.drawnWidth
        height: root.drawnHeight

        Rectangle {
            anchors.fill: parent
            visible: root.drawnFrameKind !== 0
            radius: 6
            color: "black"
            clip: true

            ScrubFrameBytesView {
                anchors.fill: parent
                visible: root.drawnFrameKind === 1
                bytes: root.drawnBytes
            }
            Item {
                anchors.fill: parent
                visible: root.drawnFrameKind === 2
                clip: true

                Image {
                    source: root.drawnSheetSource
                    x: -root.drawnSheetTile.x * parent.width
                    y: -root.drawnSheetTile.y * parent.height
                    width: root.drawnSheetTile.width * parent.width
                    height: root.drawnSheetTile.height * parent.height
                    sourceSize.width: width
                    sourceSize.height: height
                    smooth: false
                    cache: true
                }
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.drawnFrameKind !== 0 ? 4 : 0
            width: label.implicitWidth + 12
            height: label.implicitHeight + 6
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.7)

            TabularTimeText {
                id: label

                anchors.centerIn: parent
                text: root.drawnLabel
                pixelSize: 12
            }
        }
    }
}
