import QtQuick
import Zorvan

// The on-demand seek bar: the buffered track with its chapter gaps, the
// played part, the 4 x 20 thumb and the preview above the bar (the scrub
// frame and its time, or the time alone). The state decides and takes the
// pointer; this draws.
TimelineSliderState {
    id: root

    // The thumb shows on the focused timeline only while the user navigates by keys.
    property bool keyboardMode: false
    readonly property alias track: track

    bytesView: frameBytes

    implicitHeight: 24

    Accessible.role: Accessible.Slider
    Accessible.name: Texts.current.videoControls.timelineSlider
    Accessible.description: root.accessibleValue
    Accessible.onIncreaseAction: root.increase()
    Accessible.onDecreaseAction: root.decrease()

    // The bar's layers only draw: they take no pointer, so pointer delivery
    // (a walk of the items under the mouse on every move) passes them by.
    BufferRangeTrack {
        id: track

        anchors.fill: parent
        enabled: false
    }
    Rectangle {
        objectName: "playedBar"
        enabled: false
        x: 0
        y: (root.height - 8) / 2
        width: root.fraction * root.width
        height: 8
        radius: 4
        color: "white"
    }
    Rectangle {
        objectName: "timelineThumb"
        enabled: false
        readonly property bool shown: !root.keyboardMode || root.sliderFocused
        x: root.fraction * root.width - width / 2
        y: (root.height - height) / 2
        width: shown ? 4 : 0
        height: shown ? 20 : 0
        radius: 2
        color: "white"
    }
    // The pointer (press, drag, hover and leave) is the state's own.
    Item {
        objectName: "timelinePreview"
        enabled: false
        visible: root.drawnVisible
        x: root.drawnX
        y: root.drawnY
        width: root.drawnWidth
        height: root.drawnHeight

        // Each frame view keeps to its box itself (the bytes view draws the
        // covered part of its picture, the tile its own clip), so this box
        // clips nothing.
        Rectangle {
            anchors.fill: parent
            visible: root.drawnFrameKind !== 0
            radius: 6
            color: "black"

            ScrubFrameBytesView {
                id: frameBytes

                anchors.fill: parent
                visible: root.drawnFrameKind === 1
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
                    // The whole sheet at its own size, as it was fetched ahead
                    // into the image cache, scaled down on the way to the box.
                    smooth: true
                    mipmap: true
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

                objectName: "timelinePreviewLabel"

                anchors.centerIn: parent
                text: root.drawnLabel
                pixelSize: 12
            }
        }
    }
}
